// A program no signal but SIGKILL reaches: it starts a child that shares
// its memory and never runs a program of its own, so this one waits in the
// kernel until the child ends, where a SIGSTOP or SIGTERM does not stop it.
// The server's tests run it as a node's program to find what a stop does
// with a process that cannot be stopped.
#include <unistd.h>

int main() {
    if (::vfork() == 0)
        for (;;) ::pause();
    return 0;
}
