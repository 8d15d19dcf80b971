/*
 * Asks the kernel over a netlink socket for all listening local sockets and walks the answer until
 * one bears the wanted path. The socket is opened for each call and closed on return, so nothing
 * is shared between calls. A refused request, a failed read, an error message or the end of the
 * dump without a match gives nothing, which is distinct from a queue of 0.
 */
#include "platform/linux/UnacceptedConnections.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace
{

// The kernel's socket diagnostics: one dump of the listening local sockets
// with their names and the length of their queues of connections.
class DiagSocket
{
public:
    DiagSocket() : Fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {}
    ~DiagSocket()
    {
        if (Fd >= 0)
            close(Fd);
    }
    DiagSocket(const DiagSocket&) = delete;
    DiagSocket& operator=(const DiagSocket&) = delete;

    bool AskForListeners() const
    {
        struct {
            nlmsghdr Header;
            unix_diag_req Request;
        } message{};
        message.Header.nlmsg_len = sizeof message;
        message.Header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        message.Header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        message.Request.sdiag_family = AF_UNIX;
        // The states are a bit mask indexed by TCP state numbers, which local sockets borrow:
        // TCP_LISTEN is 10, so this is bit 10, 0x400.
        message.Request.udiag_states = 1u << TCP_LISTEN;
        message.Request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_RQLEN;
        return Fd >= 0 && send(Fd, &message, sizeof message, 0) == sizeof message;
    }

    const int Fd;
};

// The name and queue length of one socket of the dump, when it is Path's.
std::optional<unsigned> QueueOf(const nlmsghdr* Message, const std::string& Path)
{
    const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(Message));
    // Signed on purpose: a message shorter than its fixed part leaves a negative rest, which
    // RTA_OK turns down.
    int left = static_cast<int>(Message->nlmsg_len - NLMSG_LENGTH(sizeof *socket));
    bool named = false;
    std::optional<unsigned> queued;
    for (auto* attribute = reinterpret_cast<const rtattr*>(socket + 1); RTA_OK(attribute, left);
         attribute = RTA_NEXT(attribute, left)) {
        const auto* data = static_cast<const char*>(RTA_DATA(attribute));
        const std::size_t size = RTA_PAYLOAD(attribute);
        // The length is bounded by the payload, as the name need not end in a zero byte.
        if (attribute->rta_type == UNIX_DIAG_NAME)
            named = std::string(data, strnlen(data, size)) == Path;
        else if (attribute->rta_type == UNIX_DIAG_RQLEN && size >= sizeof(unix_diag_rqlen))
            queued = reinterpret_cast<const unix_diag_rqlen*>(data)->udiag_rqueue;
    }
    // Decided only after the loop, so the two attributes may come in either order.
    return named ? queued : std::nullopt;
}

} // namespace

std::optional<unsigned> UnacceptedConnections(const std::string& Path)
{
    DiagSocket diag;
    if (!diag.AskForListeners())
        return std::nullopt;
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        // The dump may span several reads, each holding several messages.
        const ssize_t got = recv(diag.Fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return std::nullopt;
        int left = static_cast<int>(got);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            // The end marker must stop the loop, or the next read would wait for data that never
            // comes.
            if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR)
                return std::nullopt;
            if (std::optional<unsigned> queued = QueueOf(message, Path))
                return queued;
        }
    }
}
