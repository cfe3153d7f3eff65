#pragma once
// Tests that need a second account: an unprivileged one to act as (the
// system's "nobody"), reached from a test running as root by a forked child
// or a started program that drops its privileges first; and the owner, group
// and mode of the files a case looks at.
#include <QString>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <sys/types.h>
#include <vector>

namespace accounts {

struct Account {
    uid_t uid = 65534;
    gid_t gid = 65534;
    std::vector<gid_t> groups = {};  // further groups it belongs to
};

// Whether the test runs as root (else the cases that act as another account
// or give files away are skipped).
bool runningAsRoot();

// The unprivileged account: "nobody" when the system knows it, else 65534.
Account unprivileged();

// A board that a group shares: the board's own account and another member
// of the board's group, each with a primary group of its own and the
// board's group beside it (ids the system does not use).
struct SharedGroup {
    gid_t group = 0;
    Account owner;
    Account member;
};
SharedGroup sharedGroup();

// Drops this process to `who` (its further groups only, real, effective and
// saved ids). False when the system refused. Meant for a child process.
bool dropTo(const Account& who);

// Runs `act` in a forked child that has dropped to `who`, and returns what
// it returned (the child's exit status); -1 when the child failed to drop or
// died. The child leaves by _exit: nothing of the test's own state is undone
// twice. Its windows are not painted.
int runAs(const Account& who, const std::function<int()>& act);

// Root without some of its privileges, for a started program (the test runs
// in a clone that only root may enter, so another account could not reach
// the programs): capabilities by their numbers of <linux/capability.h>.
// Whether a started program can be made to lack them: true when the test
// does not run as root (its programs lack them anyway) or when root may
// drop them.
bool canDropCapabilities();
// Meant for a child before it starts its program: takes the capabilities
// out of the bounding set, so that the program started never has them.
// False when the system refused.
bool dropCapabilities(std::initializer_list<int> caps);

// The owner, group and permission bits of a host file (a link followed).
struct Owner {
    uid_t uid = 0;
    gid_t gid = 0;
    int mode = -1;  // -1: missing
    bool operator==(const Owner&) const = default;
};
Owner ownerOf(const QString& host);
void PrintTo(const Owner& o, std::ostream* os);

// Gives one file or folder to `who` with the permission bits `mode`. False
// when the system refused either.
bool setOwner(const QString& host, const Account& who, int mode);

// Gives a file or folder (and all below a folder) to `who`. False on the
// first failure.
bool giveTree(const QString& host, const Account& who);

// Shares a folder and all below it the way a group's board is shared: owner
// and group `who`'s, folders 2775 (new files take the group), files 0664.
bool shareTree(const QString& host, const Account& who);

// A program that another account is to run: the build folder may lie where
// that account cannot reach (a clone inside a folder of mode 0700), so the
// program and the shared libraries of ours beside it (lib*.so*) are copied
// into `folder` (made when missing; it must itself be reachable, as the
// tests' scratch folder is). The copy's path, or empty when a copy failed.
QString reachableCopy(const QString& program, const QString& folder);

}  // namespace accounts
