// The end of a caller's connection that this process owns (an rlogin
// caller of the door server): a clean close, never a reset.  A socket
// closed with unread input in it sends the caller a reset, and the last
// bytes written may be lost with it; so the sending side is shut first
// (the caller reads everything, then the end) and whatever the caller
// still sends is read and dropped until the caller closes too, or until a
// short time has passed.
#pragma once

namespace vantrellis {

// How long a caller who keeps sending is waited for.
inline constexpr int connection_drain_ms = 2000;

// Nothing when `fd` is not a socket.
void end_connection(int fd, int drain_ms = connection_drain_ms);

}  // namespace vantrellis
