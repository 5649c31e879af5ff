// PosePort.cpp - the shared port, its steering program and batched reading.
#include "server/PosePort.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "net/Transport.h"

namespace busserver {

namespace {

int boundSocket(const ENetAddress& address, bool shared, std::string& why) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    int one = 1;
    if (shared && ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0) {
        why = std::string("SO_REUSEPORT: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = address.host;  // ENet keeps it in network order
    sin.sin_port = htons(address.port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) {
        why = std::string("bind: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

uint16_t boundPort(int fd) {
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len) != 0) return 0;
    return ntohs(sin.sin_port);
}

void setBuffers(int fd, int bytes) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

}  // namespace

bool openPosePort(const ENetAddress& address, int poseBufferBytes, PosePort& out, std::string& error, std::string& note) {
    out = PosePort{};
    // A plain bind first: it fails on a port somebody holds (another server started on the same
    // port must not quietly share it), and picks the free port when none is asked for.
    std::string why;
    int probe = boundSocket(address, false, why);
    if (probe < 0) {
        error = why;
        return false;
    }
    ENetAddress at = address;
    at.port = boundPort(probe);
    ::close(probe);

    out.port = at.port;
    // No shared port here: ENet's socket alone, bound plainly (nobody else may join a port it
    // shares), where its intercept hook picks the pose frames out.
    auto alone = [&](const std::string& reason) {
        if (out.poseSocket >= 0) ::close(out.poseSocket);
        if (out.enetSocket >= 0) ::close(out.enetSocket);
        out.poseSocket = -1;
        note = "pose frames share ENet's socket (" + reason + ")";
        out.enetSocket = boundSocket(at, false, why);
        if (out.enetSocket < 0) error = why;
        return out.enetSocket >= 0;
    };
    out.enetSocket = boundSocket(at, true, why);
    if (out.enetSocket >= 0) out.poseSocket = boundSocket(at, true, why);
    if (out.enetSocket < 0 || out.poseSocket < 0) return alone(why);
    // The program sees the UDP payload. Bytes 4..7 "BUSP" (big-endian 0x42555350) go to the
    // second socket of the group (the pose socket), everything else, and anything too short to
    // hold them (the load fails and the program answers 0), to the first (ENet's). A third
    // socket joining the group would get nothing.
    sock_filter code[] = {
        {BPF_LD | BPF_W | BPF_ABS, 0, 0, 4},
        {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0x42555350},
        {BPF_RET | BPF_K, 0, 0, 1},
        {BPF_RET | BPF_K, 0, 0, 0},
    };
    sock_fprog prog{uint16_t(sizeof code / sizeof code[0]), code};
    // without the program the kernel would spread datagrams over both sockets by address
    if (::setsockopt(out.enetSocket, SOL_SOCKET, SO_ATTACH_REUSEPORT_CBPF, &prog, sizeof prog) != 0)
        return alone(std::string("SO_ATTACH_REUSEPORT_CBPF: ") + std::strerror(errno));
    setBuffers(out.poseSocket, poseBufferBytes);
    int one = 1;  // each datagram's arrival, for DatagramBatch::arrivedAt (without it: the read's)
    ::setsockopt(out.poseSocket, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    return true;
}

namespace {
constexpr size_t kControlBytes = CMSG_SPACE(sizeof(timespec));
}

DatagramBatch::DatagramBatch(size_t count, size_t maxBytes)
    : maxBytes_(maxBytes), buffer_(count * maxBytes), from_(count), iov_(count), msgs_(count), control_(count * kControlBytes), arrived_(count) {}

int DatagramBatch::receive(int fd) {
    for (size_t i = 0; i < msgs_.size(); ++i) {
        iov_[i] = {buffer_.data() + i * maxBytes_, maxBytes_};
        msgs_[i] = mmsghdr{};
        msgs_[i].msg_hdr.msg_name = &from_[i];
        msgs_[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
        msgs_[i].msg_hdr.msg_iov = &iov_[i];
        msgs_[i].msg_hdr.msg_iovlen = 1;
        msgs_[i].msg_hdr.msg_control = control_.data() + i * kControlBytes;
        msgs_[i].msg_hdr.msg_controllen = kControlBytes;
    }
    int n;
    do n = ::recvmmsg(fd, msgs_.data(), unsigned(msgs_.size()), MSG_DONTWAIT, nullptr);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return 0;
    // the stamps are of the wall clock: moved onto the steady one by their distance now
    timespec wall{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    double steadyNow = busnet::steadySeconds();
    double wallNow = double(wall.tv_sec) + double(wall.tv_nsec) * 1e-9;
    for (int i = 0; i < n; ++i) {
        mmsghdr& m = msgs_[size_t(i)];
        arrived_[size_t(i)] = steadyNow;
        for (cmsghdr* h = CMSG_FIRSTHDR(&m.msg_hdr); h; h = CMSG_NXTHDR(&m.msg_hdr, h))
            if (h->cmsg_level == SOL_SOCKET && h->cmsg_type == SCM_TIMESTAMPNS && h->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
                timespec ts;
                std::memcpy(&ts, CMSG_DATA(h), sizeof ts);
                double ago = wallNow - (double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9);
                if (ago >= 0 && ago < 1.0) arrived_[size_t(i)] = steadyNow - ago;  // a clock step leaves the read's
            }
        // a datagram cut short to the buffer, or not from IPv4, is nothing the server reads
        if ((m.msg_hdr.msg_flags & MSG_TRUNC) || m.msg_hdr.msg_namelen != sizeof(sockaddr_in) || from_[size_t(i)].sin_family != AF_INET)
            m.msg_len = 0;
    }
    return n;
}

ENetAddress DatagramBatch::from(int i) const {
    ENetAddress a{};
    a.host = from_[size_t(i)].sin_addr.s_addr;
    a.port = ntohs(from_[size_t(i)].sin_port);
    return a;
}

}  // namespace busserver
