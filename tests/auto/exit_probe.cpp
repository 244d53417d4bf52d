// A program of its own for the socket tests: it joins the window services
// with whatever PM_AUTOMATION its environment gives, and ends by returning
// from main, as a program does.
//
//   auto_exit_probe serve   the channel must answer {"cmd":"stats"}; the
//                           reply goes to stdout
//   auto_exit_probe start   WinInitialize only
#include <pm/win.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int serve() {
    const char *path = std::getenv("PM_AUTOMATION");
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path ? path : "", sizeof address.sun_path - 1);
    if (connect(fd, (sockaddr *)&address, sizeof address) != 0) {
        std::perror("connect");
        return 3;
    }
    const char request[] = "{\"cmd\":\"stats\"}\n";
    if (send(fd, request, sizeof request - 1, MSG_NOSIGNAL) != (ssize_t)(sizeof request - 1)) return 4;
    std::string reply;
    char c;
    while (recv(fd, &c, 1, 0) == 1 && c != '\n') reply += c;
    close(fd);
    std::printf("%s\n", reply.c_str());
    return reply.find("\"ok\":true") == std::string::npos ? 5 : 0;
}

}  // namespace

int main(int argc, char **argv) {
    alarm(20);  // a probe that hangs dies rather than holding up its test
    if (argc != 2) return 64;
    if (!WinInitialize(0)) return 2;
    if (std::strcmp(argv[1], "serve") == 0) return serve();
    return std::strcmp(argv[1], "start") == 0 ? 0 : 64;
}
