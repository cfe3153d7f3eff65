#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <vector>

#include "shared/Http.h"

namespace {

// A small HTTP server on 127.0.0.1 inside the test process. It only gets to
// run while the event loop runs, that is while GetHtmlSource waits.
class MiniHttp {
public:
    struct Request {
        QByteArray method, target, body;
        QMap<QByteArray, QByteArray> headers;  // names in lower case
    };
    using Handler = std::function<void(const Request&, QTcpSocket*)>;

    explicit MiniHttp(Handler h) : handler_(std::move(h)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                auto* buffer = new QByteArray;
                QObject::connect(s, &QObject::destroyed, [buffer] { delete buffer; });
                QObject::connect(s, &QTcpSocket::readyRead, [this, s, buffer] {
                    buffer->append(s->readAll());
                    Request r;
                    if (parse(*buffer, r)) {
                        buffer->clear();
                        requests.push_back(r);
                        handler_(r, s);
                    }
                });
            }
        });
    }

    QString url(const QString& target) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(target);
    }

    static void respond(QTcpSocket* s, int status, const QByteArray& body, const QByteArray& extraHeaders = {}) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n";
        if (status != 304 && status != 204) out += body;
        s->write(out);
        s->disconnectFromHost();
    }

    std::vector<Request> requests;

private:
    static bool parse(const QByteArray& data, Request& r) {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const QList<QByteArray> lines = data.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        const int length = r.headers.value("content-length", "0").toInt();
        if (data.size() < end + 4 + length) return false;
        r.body = data.mid(end + 4, length);
        return true;
    }

    QTcpServer server_;
    Handler handler_;
};

}  // namespace

TEST(Http, EmptyUrlIsRefused) {
    QString result = QStringLiteral("stale");
    qint32 number = 0;
    QString text;
    EXPECT_FALSE(GetHtmlSource(QStringLiteral("   "), result, number, text));
    EXPECT_EQ(number, -1);
    EXPECT_EQ(text, QStringLiteral("No valid URL specified"));
    EXPECT_TRUE(result.isEmpty());
}

TEST(Http, GetReturnsBodyUpToFirstZeroAndSendsIfModifiedSince) {
    MiniHttp http([](const MiniHttp::Request&, QTcpSocket* s) { MiniHttp::respond(s, 200, QByteArray("  0 \0tail", 9)); });
    QString result;
    qint32 number = 7;
    QString text = QStringLiteral("x");
    ASSERT_TRUE(GetHtmlSource(http.url(QStringLiteral("/update.asp?un=sysop&pw=pa55")), result, number, text));
    EXPECT_EQ(result, QStringLiteral("  0 "));
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(text.isEmpty());
    ASSERT_EQ(http.requests.size(), 1u);
    EXPECT_EQ(http.requests[0].method, QByteArray("GET"));
    EXPECT_EQ(http.requests[0].target, QByteArray("/update.asp?un=sysop&pw=pa55"));
    EXPECT_EQ(http.requests[0].headers.value("if-modified-since"), QByteArray("Sat, 1 Jan 2000 00:00:00 GMT"));
}

TEST(Http, MethodBodyAndNoIfModifiedSince) {
    MiniHttp http([](const MiniHttp::Request&, QTcpSocket* s) { MiniHttp::respond(s, 201, "made"); });
    HtmlRequest req;
    req.method = QStringLiteral(" post ");
    req.body = "a=1&b=2";
    req.noIfModifiedSince = true;
    QString result, text;
    qint32 number = 0;
    ASSERT_TRUE(GetHtmlSource(http.url(QStringLiteral("/form")), result, number, text, req));
    EXPECT_EQ(result, QStringLiteral("made"));
    ASSERT_EQ(http.requests.size(), 1u);
    EXPECT_EQ(http.requests[0].method, QByteArray("POST"));
    EXPECT_EQ(http.requests[0].body, QByteArray("a=1&b=2"));
    EXPECT_FALSE(http.requests[0].headers.contains("if-modified-since"));
}

TEST(Http, StatusOutside2xxIsNoSuccessWithoutError) {
    for (int status : {304, 404, 500}) {
        MiniHttp http([status](const MiniHttp::Request&, QTcpSocket* s) { MiniHttp::respond(s, status, "page"); });
        QString result, text;
        qint32 number = 0;
        EXPECT_FALSE(GetHtmlSource(http.url(QStringLiteral("/update.asp")), result, number, text)) << status;
        EXPECT_EQ(number, 0) << status;
        EXPECT_TRUE(result.isEmpty()) << status;
    }
}

TEST(Http, CredentialsAnswerTheChallenge) {
    MiniHttp http([](const MiniHttp::Request& r, QTcpSocket* s) {
        if (r.headers.value("authorization") == "Basic " + QByteArray("sysop:s3cret").toBase64())
            MiniHttp::respond(s, 200, "in");
        else
            MiniHttp::respond(s, 401, "who", "WWW-Authenticate: Basic realm=\"zelk\"\r\n");
    });
    HtmlRequest req;
    req.user = QStringLiteral("sysop");
    req.password = QStringLiteral("s3cret");
    QString result, text;
    qint32 number = 0;
    ASSERT_TRUE(GetHtmlSource(http.url(QStringLiteral("/private")), result, number, text, req));
    EXPECT_EQ(result, QStringLiteral("in"));
    EXPECT_FALSE(GetHtmlSource(http.url(QStringLiteral("/private")), result, number, text));  // none given
}

TEST(Http, TimersKeepFiringWhileWaiting) {
    // The server answers only after the test's own timer has ticked five
    // times, which can only happen if the wait lets timer events run.
    int ticks = 0;
    QTcpSocket* pending = nullptr;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 5 && pending) MiniHttp::respond(pending, 200, "late");
    });
    MiniHttp http([&](const MiniHttp::Request&, QTcpSocket* s) {
        pending = s;
        ticks = 0;
        timer.start();
    });
    HtmlRequest req;
    req.timeoutSeconds = 10;
    QString result, text;
    qint32 number = 0;
    ASSERT_TRUE(GetHtmlSource(http.url(QStringLiteral("/slow")), result, number, text, req));
    EXPECT_EQ(result, QStringLiteral("late"));
    EXPECT_GE(ticks, 5);
}

TEST(Http, SilentServerTimesOutWithErrorThatHidesTheQuery) {
    MiniHttp http([](const MiniHttp::Request&, QTcpSocket*) {});  // never answers
    HtmlRequest req;
    req.timeoutSeconds = 1;
    QString result, text;
    qint32 number = 0;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(GetHtmlSource(http.url(QStringLiteral("/update.asp?un=sysop&pw=s3cret")), result, number, text, req));
    EXPECT_LE(clock.elapsed(), 1500);  // one second boundary at most, plus slack
    EXPECT_GT(number, 0);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains(QStringLiteral("s3cret")));
}

TEST(Http, RefusedConnectionReportsAnErrorWithoutTheQuery) {
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QString result, text;
    qint32 number = 0;
    EXPECT_FALSE(GetHtmlSource(QStringLiteral("http://127.0.0.1:%1/update.asp?un=sysop&pw=s3cret").arg(port), result,
                               number, text));
    EXPECT_GT(number, 0);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(text.contains(QStringLiteral("pw=")));
}

TEST(Http, RedactUrlsKeepsHostAndPathOnly) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Error transferring http://list.example/update.asp?un=a&pw=b - server replied: Not Found",
         "Error transferring http://list.example/update.asp - server replied: Not Found"},
        {"https://user:pass@host:8080/p#frag", "https://host:8080/p"},
        {"two http://a/x?1 and ftp://b/y?2", "two http://a/x and ftp://b/y"},
        {"no url here?really", "no url here?really"},
    };
    for (const Case& c : cases) EXPECT_EQ(RedactUrls(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}
