// The single-instance channel: a Unix-domain SOCK_SEQPACKET socket named
// "ORVScanner_exe" in a folder only this user can open. A further start connects once
// and sends its files, one message each (an absolute path, no terminator), then closes;
// the first instance serves them.
#pragma once

#include <sys/types.h>

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

constexpr const char* kInstanceSocketName = "ORVScanner_exe";
// Longest message taken: a Linux path without its terminator.
constexpr std::size_t kInstanceMessageMax = PATH_MAX - 1;
// Most messages one start hands over.
constexpr std::size_t kInstanceMessagesMax = 1024;

// True when folder is a real directory (no symlink) owned by uid that nobody else may open.
bool IsPrivateFolder(const std::string& folder, uid_t uid);
// $XDG_RUNTIME_DIR when it is private to this user; else /tmp/orvane-<uid>, created 0700
// where missing and checked. Empty when no trustworthy folder exists.
std::string InstanceSocketFolder();
// InstanceSocketFolder() + "/" + kInstanceSocketName, or empty.
std::string InstanceSocketPath();

enum class InstanceClaim { First, AlreadyRunning, Unavailable };
// Binds and listens at path (*listenFd set for First). A socket left by a crashed
// instance (connection refused) is removed and this start becomes the first.
InstanceClaim ClaimInstanceSocket(const std::string& path, int* listenFd);

// Client side: connects (waiting while the first instance is busy) and sends text as one
// message. False when no instance listens, the text is too long, or the send fails.
bool SendInstanceMessage(const std::string& path, const std::string& text);
// The same for several texts on one connection, a message each: nothing is sent when there
// are none, more than kInstanceMessagesMax or one too long.
bool SendInstanceMessages(const std::string& path, const std::vector<std::string>& texts);

enum class InstanceReceive { Message, Empty, ForeignPeer, TooLong, Failed, SocketClosed };
// Accepts one client and reads its one message. Only peers running as allowedUid are heard.
InstanceReceive ReceiveInstanceMessage(int listenFd, uid_t allowedUid, std::string* text);
// Accepts one client and reads its messages until it closes: Message with all of them, or,
// with none kept, TooLong for one message too long or more than kInstanceMessagesMax.
InstanceReceive ReceiveInstanceMessages(int listenFd, uid_t allowedUid, std::vector<std::string>* texts);

// What a further start may hand over: an absolute path of more than one character,
// without a terminator inside.
bool IsHandedOverPath(const std::string& text);
// Serves clients: the messages of a client go to deliver together when every one of them
// IsHandedOverPath (none of them otherwise). Accept failures back off (up to two seconds)
// instead of spinning. Returns after maxClients connections (-1: never) or when the
// listening socket stops working.
void ServeInstanceSocket(int listenFd, uid_t allowedUid,
                         void (*deliver)(const std::vector<std::string>& texts, void* context), void* context,
                         int maxClients = -1);
