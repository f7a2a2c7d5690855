/*
 * Implements the single-instance channel over a Unix-domain SOCK_SEQPACKET socket, whose message
 * boundaries keep each path a separate message. The first start claims the socket with
 * ClaimInstanceSocket under a flock on a sibling .lock file, then runs ServeInstanceSocket. That
 * serves one client at a time, reads all of its messages and passes them on only when every one is
 * an absolute path. A later start finds a live listener and sends its paths with
 * SendInstanceMessages. Peers are checked by uid through SO_PEERCRED, and oversized or too many
 * messages are refused whole.
 */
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
// This many connections may wait for accept while the server is busy with one client.
constexpr int kBacklog = 16;

bool MakeAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // sun_path needs room for the terminator: a path of sizeof sun_path - 1 bytes fits, one byte
  // more is refused.
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// SOCK_CLOEXEC keeps these descriptors out of any program this process later executes.
int NewSocket() { return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0); }

int ConnectTo(const sockaddr_un& address) {
  int fd = NewSocket();
  if (fd < 0) return -1;
  int result;
  do {
    result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // errno is preserved across close, so the caller can tell ECONNREFUSED (nobody listening) from
    // other failures.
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
    // With O_NOFOLLOW, a symlink at the lock path makes open fail instead of being followed.
    fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // This blocks while another start holds the lock; the lock is released when the destructor
    // closes the descriptor.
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
  // SO_PEERCRED gives the uid of the process that connected.
  return credentials.uid == uid;
}

}  // namespace

bool IsPrivateFolder(const std::string& folder, uid_t uid) {
  struct stat info {};
  if (folder.empty() || lstat(folder.c_str(), &info) != 0) return false;
  // Any group or other permission bit fails the check, so 0700 passes and 0750 does not. Because
  // of lstat, a symlink is not S_ISDIR and fails too.
  return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & 077) == 0;
}

std::string InstanceSocketFolder() {
  const uid_t uid = getuid();
  // Only an absolute XDG_RUNTIME_DIR is considered.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    if (IsPrivateFolder(runtime, uid)) return runtime;
  }
  std::string folder = "/tmp/orvane-" + std::to_string(uid);
  // EEXIST is accepted here; the ownership and mode check below decides.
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
  // The lock spans the bind, the probe and the unlink, so two starts cannot both remove the socket
  // and rebind it.
  ClaimLock lock(path);
  int fd = BindAndListen(address);
  if (fd >= 0) {
    *listenFd = fd;
    return InstanceClaim::First;
  }
  // Any bind error other than the address being taken cannot mean a stale socket.
  if (errno != EADDRINUSE) return InstanceClaim::Unavailable;
  // A successful connect proves that a live instance is listening.
  int probe = ConnectTo(address);
  if (probe >= 0) {
    close(probe);  // the running instance reads an empty message and ignores it
    return InstanceClaim::AlreadyRunning;
  }
  // Only a refused connection counts as stale; other errors leave the socket where it is.
  if (errno != ECONNREFUSED) return InstanceClaim::Unavailable;
  // Nobody listens: the socket is what a crashed instance left behind.
  struct stat info {};
  // The path is removed only when it is a socket itself, never a symlink or a file of that name.
  if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || unlink(path.c_str()) != 0)
    return InstanceClaim::Unavailable;
  fd = BindAndListen(address);
  if (fd < 0) return InstanceClaim::Unavailable;
  *listenFd = fd;
  return InstanceClaim::First;
}

bool SendInstanceMessage(const std::string& path, const std::string& text) {
  return SendInstanceMessages(path, {text});
}

bool SendInstanceMessages(const std::string& path, const std::vector<std::string>& texts) {
  // All checks come before connecting, so a rejected list sends nothing at all.
  if (texts.empty() || texts.size() > kInstanceMessagesMax) return false;
  for (const std::string& text : texts)
    if (text.size() > kInstanceMessageMax) return false;
  sockaddr_un address;
  if (!MakeAddress(path, &address)) return false;
  int fd = ConnectTo(address);
  if (fd < 0) return false;
  bool complete = true;
  for (const std::string& text : texts) {
    ssize_t sent;
    do {
      // MSG_NOSIGNAL makes a closed peer give EPIPE rather than raise SIGPIPE.
      sent = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    // With SEQPACKET a message goes whole or not at all, so anything short of the full size counts
    // as failure.
    complete = sent == static_cast<ssize_t>(text.size());
    if (!complete) break;
  }
  close(fd);
  return complete;
}

namespace {

// An accepted client of allowedUid, or why there is none.
InstanceReceive AcceptClient(int listenFd, uid_t allowedUid, int* client) {
  *client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (*client < 0) {
    // These errors mean the listening descriptor itself is gone or unusable, which ends the serve
    // loop; other accept errors count as Failed.
    if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK) return InstanceReceive::SocketClosed;
    return InstanceReceive::Failed;
  }
  if (!PeerIsUser(*client, allowedUid)) {
    close(*client);
    *client = -1;
    return InstanceReceive::ForeignPeer;
  }
  timeval timeout{kReceiveTimeoutSeconds, 0};
  // With this timeout, a silent client's recvmsg fails after five seconds and yields Failed.
  setsockopt(*client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return InstanceReceive::Message;
}

// The client's next message; Empty at its end (or for a message of nothing).
InstanceReceive ReadMessage(int client, std::vector<char>* buffer, std::string* text) {
  text->clear();
  // One byte more than the longest message taken, so a longer one shows itself.
  buffer->resize(kInstanceMessageMax + 1);
  iovec part{buffer->data(), buffer->size()};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  ssize_t received;
  do {
    received = recvmsg(client, &message, 0);
  } while (received < 0 && errno == EINTR);
  if (received < 0) return InstanceReceive::Failed;
  // MSG_TRUNC reports a message longer than the buffer. A message of exactly kInstanceMessageMax +
  // 1 bytes fits the buffer and is caught by the size test.
  if ((message.msg_flags & MSG_TRUNC) || static_cast<std::size_t>(received) > kInstanceMessageMax)
    return InstanceReceive::TooLong;
  // Zero bytes means the peer closed or sent an empty message; either one ends the loop in
  // ReceiveInstanceMessages.
  if (received == 0) return InstanceReceive::Empty;
  text->assign(buffer->data(), static_cast<std::size_t>(received));
  return InstanceReceive::Message;
}

}  // namespace

InstanceReceive ReceiveInstanceMessage(int listenFd, uid_t allowedUid, std::string* text) {
  text->clear();
  int client = -1;
  InstanceReceive result = AcceptClient(listenFd, allowedUid, &client);
  // With no client, the reason from AcceptClient is returned unchanged.
  if (client < 0) return result;
  std::vector<char> buffer;
  result = ReadMessage(client, &buffer, text);
  close(client);
  return result;
}

InstanceReceive ReceiveInstanceMessages(int listenFd, uid_t allowedUid, std::vector<std::string>* texts) {
  texts->clear();
  int client = -1;
  InstanceReceive result = AcceptClient(listenFd, allowedUid, &client);
  if (client < 0) return result;
  std::vector<char> buffer;
  std::string text;
  while ((result = ReadMessage(client, &buffer, &text)) == InstanceReceive::Message) {
    // One message past the limit makes the whole hand-over TooLong.
    if (texts->size() == kInstanceMessagesMax) {
      result = InstanceReceive::TooLong;
      break;
    }
    texts->push_back(text);
  }
  close(client);
  // Message is returned only when the peer closed after at least one message; a client that sent
  // nothing yields Empty with no texts.
  if (result == InstanceReceive::Empty && !texts->empty()) return InstanceReceive::Message;
  // A hand-over is taken whole or not at all.
  texts->clear();
  return result;
}

// The size test rejects "/" alone, a single character.
bool IsHandedOverPath(const std::string& text) {
  // Further starts send absolute paths: a relative one would be taken from this
  // instance's folder, not the sender's. No terminator inside.
  return text.size() > 1 && text[0] == '/' && text.find('\0') == std::string::npos;
}

void ServeInstanceSocket(int listenFd, uid_t allowedUid,
                         void (*deliver)(const std::vector<std::string>& texts, void* context), void* context,
                         int maxClients) {
  int backoffMs = 0;
  // Failed results, from accept or from a read that timed out, are not counted. A negative
  // maxClients serves until the socket closes.
  for (int served = 0; maxClients < 0 || served < maxClients;) {
    std::vector<std::string> texts;
    InstanceReceive result = ReceiveInstanceMessages(listenFd, allowedUid, &texts);
    if (result == InstanceReceive::SocketClosed) return;
    if (result == InstanceReceive::Failed) {
      // Out of descriptors or memory: wait before trying again rather than spin.
      backoffMs = backoffMs == 0 ? 50 : std::min(backoffMs * 2, 2000);
      std::this_thread::sleep_for(std::chrono::milliseconds(backoffMs));
      continue;
    }
    backoffMs = 0;
    ++served;
    // Foreign peers, too-long hand-overs and empty connections are counted as served but deliver
    // nothing.
    if (result == InstanceReceive::Message && std::all_of(texts.begin(), texts.end(), IsHandedOverPath))
      deliver(texts, context);
  }
}
