#include "platform/InstanceSocket.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A client that connects and then says nothing must not hold the server for ever.
constexpr int kReceiveTimeoutSeconds = 5;
constexpr int kBacklog = 16;

bool MakeAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

int NewSocket() { return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0); }

int ConnectTo(const sockaddr_un& address) {
  int fd = NewSocket();
  if (fd < 0) return -1;
  int result;
  do {
    result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

int BindAndListen(const sockaddr_un& address) {
  int fd = NewSocket();
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, kBacklog) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// Two starts at the same moment must not both decide the socket is stale.
class ClaimLock {
 public:
  explicit ClaimLock(const std::string& path) {
    fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~ClaimLock() {
    if (fd_ >= 0) close(fd_);
  }
  ClaimLock(const ClaimLock&) = delete;
  ClaimLock& operator=(const ClaimLock&) = delete;

 private:
  int fd_ = -1;
};

bool PeerIsUser(int fd, uid_t uid) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == uid;
}

}  // namespace

bool IsPrivateFolder(const std::string& folder, uid_t uid) {
  struct stat info {};
  if (folder.empty() || lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & 077) == 0;
}

std::string InstanceSocketFolder() {
  const uid_t uid = getuid();
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    if (IsPrivateFolder(runtime, uid)) return runtime;
  }
  std::string folder = "/tmp/orvane-" + std::to_string(uid);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
  // An existing folder may have been planted by someone else: trust only our own, closed one.
  return IsPrivateFolder(folder, uid) ? folder : "";
}

std::string InstanceSocketPath() {
  std::string folder = InstanceSocketFolder();
  return folder.empty() ? "" : folder + "/" + kInstanceSocketName;
}

InstanceClaim ClaimInstanceSocket(const std::string& path, int* listenFd) {
  *listenFd = -1;
  sockaddr_un address;
  if (!MakeAddress(path, &address)) return InstanceClaim::Unavailable;
  ClaimLock lock(path);
  int fd = BindAndListen(address);
  if (fd >= 0) {
    *listenFd = fd;
    return InstanceClaim::First;
  }
  if (errno != EADDRINUSE) return InstanceClaim::Unavailable;
  int probe = ConnectTo(address);
  if (probe >= 0) {
    close(probe);  // the running instance reads an empty message and ignores it
    return InstanceClaim::AlreadyRunning;
  }
  if (errno != ECONNREFUSED) return InstanceClaim::Unavailable;
  // Nobody listens: the socket is what a crashed instance left behind.
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || unlink(path.c_str()) != 0)
    return InstanceClaim::Unavailable;
  fd = BindAndListen(address);
  if (fd < 0) return InstanceClaim::Unavailable;
  *listenFd = fd;
  return InstanceClaim::First;
}

bool SendInstanceMessage(const std::string& path, const std::string& text) {
  if (text.size() > kInstanceMessageMax) return false;
  sockaddr_un address;
  if (!MakeAddress(path, &address)) return false;
  int fd = ConnectTo(address);
  if (fd < 0) return false;
  ssize_t sent;
  do {
    sent = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  close(fd);
  return sent == static_cast<ssize_t>(text.size());
}

InstanceReceive ReceiveInstanceMessage(int listenFd, uid_t allowedUid, std::string* text) {
  text->clear();
  int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) {
    if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK) return InstanceReceive::SocketClosed;
    return InstanceReceive::Failed;
  }
  InstanceReceive result = InstanceReceive::Failed;
  if (!PeerIsUser(client, allowedUid)) {
    result = InstanceReceive::ForeignPeer;
  } else {
    timeval timeout{kReceiveTimeoutSeconds, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // One byte more than the longest message taken, so a longer one shows itself.
    std::vector<char> buffer(kInstanceMessageMax + 1);
    iovec part{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t received;
    do {
      received = recvmsg(client, &message, 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
      result = InstanceReceive::Failed;
    } else if ((message.msg_flags & MSG_TRUNC) || static_cast<std::size_t>(received) > kInstanceMessageMax) {
      result = InstanceReceive::TooLong;
    } else if (received == 0) {
      result = InstanceReceive::Empty;
    } else {
      text->assign(buffer.data(), static_cast<std::size_t>(received));
      result = InstanceReceive::Message;
    }
  }
  close(client);
  return result;
}

bool IsHandedOverPath(const std::string& text) {
  // Further starts send absolute paths: a relative one would be taken from this
  // instance's folder, not the sender's. No terminator inside.
  return text.size() > 1 && text[0] == '/' && text.find('\0') == std::string::npos;
}

void ServeInstanceSocket(int listenFd, uid_t allowedUid, void (*deliver)(const std::string& text, void* context),
                         void* context, int maxClients) {
  int backoffMs = 0;
  for (int served = 0; maxClients < 0 || served < maxClients;) {
    std::string text;
    InstanceReceive result = ReceiveInstanceMessage(listenFd, allowedUid, &text);
    if (result == InstanceReceive::SocketClosed) return;
    if (result == InstanceReceive::Failed) {
      // Out of descriptors or memory: wait before trying again rather than spin.
      backoffMs = backoffMs == 0 ? 50 : std::min(backoffMs * 2, 2000);
      std::this_thread::sleep_for(std::chrono::milliseconds(backoffMs));
      continue;
    }
    backoffMs = 0;
    ++served;
    if (result == InstanceReceive::Message && IsHandedOverPath(text)) deliver(text, context);
  }
}
