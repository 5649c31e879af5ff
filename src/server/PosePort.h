// PosePort.h - one UDP port read by two sockets: ENet's, and the server's own for pose frames.
//
// Pose frames are most of what a server reads (ten a second from every player), and ENet reads
// one datagram per system call and walks every connection of its host on each pass. Here two
// sockets are bound to the same address and port (SO_REUSEPORT), and a classic BPF program in
// the kernel hands each arriving datagram to one of them by its first bytes: pose frames (the
// file identifier of net/Poses.fbs at bytes 4..7) to the pose socket, which the server reads and
// sends on in batches (recvmmsg, sendmmsg), everything else to ENet's. Clients still see one
// port and the same datagrams: nothing changes on the wire.
#pragma once

#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace busserver {

struct PosePort {
    int enetSocket = -1;  // to be put into the ENet host in place of its own
    int poseSocket = -1;  // -1 when the kernel would not steer: every datagram reaches ENet's
    uint16_t port = 0;
};

// Binds the port (0 picks a free one). A port that anybody else holds is refused, as a plain
// bind would refuse it. When the steering cannot be set up the port still works with ENet's
// socket alone (its intercept hook picks the pose frames out), and `note` says why. The pose
// socket gets buffers of `poseBufferBytes`.
bool openPosePort(const ENetAddress& address, int poseBufferBytes, PosePort& out, std::string& error, std::string& note);

// The datagrams one recvmmsg read, in buffers reused from call to call, each with the moment
// the kernel took it in (the socket is asked to stamp them, see openPosePort): a server that is
// busy reads a datagram a while after it came, and the pose relay tells players when their
// frames came.
class DatagramBatch {
public:
    DatagramBatch(size_t count, size_t maxBytes);
    // Reads what is waiting on the socket, up to the batch's size; 0 when nothing is.
    int receive(int fd);
    std::span<const uint8_t> data(int i) const { return {buffer_.data() + size_t(i) * maxBytes_, msgs_[size_t(i)].msg_len}; }
    ENetAddress from(int i) const;
    // When datagram i arrived, in seconds of the steady clock (busnet::steadySeconds); the
    // moment of the read when the kernel gave no stamp.
    double arrivedAt(int i) const { return arrived_[size_t(i)]; }
    size_t capacity() const { return msgs_.size(); }

private:
    size_t maxBytes_;
    std::vector<uint8_t> buffer_;
    std::vector<sockaddr_in> from_;
    std::vector<iovec> iov_;
    std::vector<mmsghdr> msgs_;
    std::vector<uint8_t> control_;  // room for each datagram's arrival stamp
    std::vector<double> arrived_;
};

}  // namespace busserver
