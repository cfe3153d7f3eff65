// Fuzzes the node screen: random bytes, random escape sequences and
// mutations of board screens and of the hostile samples (the crashing
// sequence among them) are fed to a NodeScreen in pieces of random length,
// and the screen is read back now and then, as the window paints it and a
// screen reader reads it. An input that hangs the screen ends the run too. Built like every program, it is checked by the
// sanitizers in a sanitized build (scripts/sanitize.sh), which end it with
// their report; it then prints the input that did it, in hex.
//
//   node-screen-fuzz [seconds] [seed]     defaults: ZELK_FUZZ_SECONDS, else 25; seed 1
//
// It prints how many inputs it fed and ends with status 0 when none hurt.
#include <QApplication>
#include <QElapsedTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <unistd.h>

#include "server/core/NodeScreen.h"
#include "tests/common/ScreenSamples.h"

#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_SANITIZED 1
#endif
#endif
#ifdef FUZZ_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// The input being fed, for the report of a crash.
const char* g_input = nullptr;
size_t g_size = 0;

// Writes the input in hex to standard error with write() alone: it runs
// where the program is dying.
void dumpInput() {
    static const char hex[] = "0123456789abcdef";
    const char head[] = "\nnode-screen-fuzz: the input fed (hex):\n";
    ssize_t ignored = ::write(2, head, sizeof head - 1);
    char line[129];
    size_t at = 0;
    for (size_t i = 0; g_input && i < g_size; ++i) {
        line[at++] = hex[uchar(g_input[i]) >> 4];
        line[at++] = hex[uchar(g_input[i]) & 15];
        if (at == 128 || i + 1 == g_size) {
            line[at++] = '\n';
            ignored = ::write(2, line, at);
            at = 0;
        }
    }
    (void)ignored;
}

// An input that takes the screen longer than this has hung it.
constexpr unsigned kHangSeconds = 20;

void onHang(int) {
    const char text[] = "\nnode-screen-fuzz: an input has taken the screen more than 20 s\n";
    ssize_t ignored = ::write(2, text, sizeof text - 1);
    (void)ignored;
    dumpInput();
    ::_exit(3);
}

#ifndef FUZZ_SANITIZED
void onFatal(int sig) {
    dumpInput();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}
#endif

class Fuzzer {
public:
    explicit Fuzzer(unsigned seed) : rng_(seed) {
        corpus_ = screensamples::boardScreens();
        for (const screensamples::Sample& s : screensamples::hostileSamples()) corpus_ << s.bytes;
        corpus_ << screensamples::crashingSequence() << screensamples::manyArguments(40, 'H')
                << screensamples::manyArguments(300, 'm');
    }

    QByteArray next() {
        switch (pick(10)) {
        case 0: return randomBytes(pick(512));
        case 1:
        case 2: {
            QByteArray b;
            for (int i = 0, n = 1 + pick(40); i < n; ++i) b += sequence();
            return b;
        }
        default: return mutate(corpus_[pick(int(corpus_.size()))]);
        }
    }

    int pick(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng_); }

private:
    char byte() {
        // Mostly the bytes sequences are made of.
        static const char common[] = "\x1b[];:?0123456789mHJKABCDfsuhlrPX^_\\\x07\x18\x1a\r\n\b\t $!\"#%&'()*+,-./<=>@`{|}~";
        return pick(3) ? common[pick(int(sizeof common - 1))] : char(pick(256));
    }

    QByteArray randomBytes(int n) {
        QByteArray b;
        for (int i = 0; i < n; ++i) b += byte();
        return b;
    }

    QByteArray number() {
        switch (pick(6)) {
        case 0: return {};
        case 1: return QByteArray::number(pick(10));
        case 2: return QByteArray::number(pick(100000));
        case 3: return QByteArray(1 + pick(30), '9');
        case 4: return "0000000000" + QByteArray::number(pick(300));
        default: return QByteArray::number(qint64(std::uniform_int_distribution<quint32>()(rng_)));
        }
    }

    QByteArray sequence() {
        switch (pick(8)) {
        case 0:
        case 1:
        case 2: {
            QByteArray b = "\x1b[";
            if (!pick(4)) b += "<=>?"[pick(4)];
            const int args = pick(5) ? pick(6) : pick(60);
            for (int i = 0; i < args; ++i) {
                if (i) b += pick(5) ? ';' : ':';
                b += number();
            }
            if (!pick(6)) b += char(0x20 + pick(16));
            if (!pick(20)) b += char(0x20 + pick(16));
            b += char(0x40 + pick(63));
            return b;
        }
        case 3: {
            const char* intro[] = {"\x1bP", "\x1b]", "\x1b_", "\x1b^", "\x1bX"};
            QByteArray b = intro[pick(5)];
            b += pick(8) ? randomBytes(pick(64)) : QByteArray(pick(20000), char(0x20 + pick(95)));
            const char* end[] = {"\x1b\\", "\x07", "", "\x18", "\x1b[m"};
            return b + end[pick(5)];
        }
        case 4: {
            QByteArray b = "\x1b";
            for (int i = pick(4); i > 0; --i) b += char(0x20 + pick(16));
            return b + char(0x30 + pick(79));
        }
        case 5: return "\x1b[" + QByteArray::number(1 + pick(25)) + ";" + QByteArray::number(1 + pick(80)) + "H";
        case 6: return randomBytes(pick(20));
        default: return QByteArray(1 + pick(30), char(0x20 + pick(224)));
        }
    }

    QByteArray mutate(QByteArray b) {
        for (int i = 1 + pick(8); i > 0; --i) {
            const int at = b.isEmpty() ? 0 : pick(int(b.size()));
            switch (pick(7)) {
            case 0:
                if (!b.isEmpty()) b[at] = char(uchar(b[at]) ^ (1 << pick(8)));
                break;
            case 1:
                if (!b.isEmpty()) b[at] = byte();
                break;
            case 2: b.insert(at, sequence()); break;
            case 3: b.insert(at, randomBytes(1 + pick(8))); break;
            case 4: b.remove(at, pick(64)); break;
            case 5: b.insert(at, b.mid(pick(int(b.size()) + 1), pick(256))); break;
            default: {
                const QByteArray& other = corpus_[pick(int(corpus_.size()))];
                b.insert(at, other.mid(pick(int(other.size()) + 1), pick(4096)));
            }
            }
        }
        return b.left(256 * 1024);
    }

    std::mt19937 rng_;
    QList<QByteArray> corpus_;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    double seconds = 25;
    if (const QByteArray set = qgetenv("ZELK_FUZZ_SECONDS"); !set.isEmpty()) seconds = set.toDouble();
    if (argc > 1) seconds = std::atof(argv[1]);
    const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 1;
    if (seconds <= 0) {
        std::fprintf(stderr, "node-screen-fuzz: no time to run (seconds %s)\n", argc > 1 ? argv[1] : "from ZELK_FUZZ_SECONDS");
        return 2;
    }
#ifdef FUZZ_SANITIZED
    __sanitizer_set_death_callback(dumpInput);
#else
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(sig, onFatal);
#endif
    ::signal(SIGALRM, onHang);

    Fuzzer fuzzer(seed);
    QElapsedTimer clock;
    clock.start();
    qint64 inputs = 0, bytes = 0;
    auto screen = std::make_unique<NodeScreen>();
    while (clock.elapsed() < qint64(seconds * 1000)) {
        const QByteArray input = fuzzer.next();
        g_input = input.constData();
        g_size = size_t(input.size());
        ::alarm(kHangSeconds);
        // A new screen now and then, the old one cleared other times: the
        // state a long session leaves is fuzzed too.
        if (!fuzzer.pick(200)) screen = std::make_unique<NodeScreen>();
        if (!fuzzer.pick(100)) screen->clear();
        for (qsizetype at = 0; at < input.size();) {
            const qsizetype n = fuzzer.pick(4) ? input.size() - at : 1 + fuzzer.pick(int(input.size() - at));
            screen->feed(input.mid(at, n));
            at += n;
        }
        const QPoint c = screen->cursor();
        if (c.x() < 0 || c.y() < 0 || c.x() > NodeScreen::kColumns || c.y() >= NodeScreen::kRows) {
            std::fprintf(stderr, "node-screen-fuzz: the cursor left the screen: %d,%d\n", c.x(), c.y());
            dumpInput();
            return 1;
        }
        if (!fuzzer.pick(8)) {
            (void)screen->text();
            (void)screen->foregroundAt(fuzzer.pick(NodeScreen::kRows), fuzzer.pick(NodeScreen::kColumns));
            (void)screen->grab();
        }
        ++inputs;
        bytes += input.size();
    }
    ::alarm(0);
    g_input = nullptr;
    std::printf("node-screen-fuzz: %lld inputs, %lld bytes in %.1f s (seed %u), none hurt the screen\n", qlonglong(inputs),
                qlonglong(bytes), double(clock.elapsed()) / 1000, seed);
    return 0;
}
