// The test server itself: other tests rely on its routes behaving as announced.
#include "servers/http/httpserver.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// status stays 0 when no response arrived. contentType and location stay empty when the server
// sent none.
struct Reply {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string contentType;
    std::string location;
};

// Write callback for libcurl. Returning the full size * count tells curl that every byte was
// taken. Returning less would make curl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

Reply fetch(const QString& url, const QString& caFile = {}) {
    Reply reply;
    CURL* curl = curl_easy_init();
    const QByteArray address = url.toUtf8();
    const QByteArray ca = caFile.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    // A stalled route fails after 20 seconds instead of hanging the test.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    reply.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    // The pointer is owned by curl. It is copied into the reply before curl_easy_cleanup frees it.
    char* text = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &text) == CURLE_OK && text)
        reply.contentType = text;
    // Redirects are not followed, because CURLOPT_FOLLOWLOCATION is never set.
    // CURLINFO_REDIRECT_URL therefore reports the target as an absolute address.
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &text) == CURLE_OK && text)
        reply.location = text;
    curl_easy_cleanup(curl);
    return reply;
}

TEST(HttpTestServer, ServesFilesAndRoutes) {
    hv::testserver::HttpServer server;
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    ASSERT_TRUE(server.addFile(QStringLiteral("sub/page.bin"), "<b>hi</b>", "text/html"));

    Reply file = fetch(server.url(QStringLiteral("/sub/page.bin")));
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, "<b>hi</b>");
    EXPECT_EQ(file.contentType, "text/html");

    // The redirect route answers with the requested code and a Location header built from "to".
    Reply moved = fetch(server.url(QStringLiteral("/redirect?to=/elsewhere&code=307")));
    EXPECT_EQ(moved.status, 307);
    EXPECT_EQ(moved.location, server.url(QStringLiteral("/elsewhere")).toStdString());

    EXPECT_EQ(fetch(server.url(QStringLiteral("/status/404"))).status, 404);
    // The chunked route sends each "part" in turn, and curl joins them into one body.
    EXPECT_EQ(fetch(server.url(QStringLiteral("/chunked?part=bl&part=ocked"))).body, "blocked");
    EXPECT_EQ(fetch(server.url(QStringLiteral("/big?size=200000"))).body.size(), 200000u);
    EXPECT_EQ(fetch(server.url(QStringLiteral("/slow?bytes=3000&delay=1"))).body,
              std::string(3000, 'x'));
    EXPECT_EQ(fetch(server.url(QStringLiteral("/echo?body=a%20b&type=text/plain"))).body, "a b");

    // The server announces 1000 bytes and sends 10. curl reports CURLE_PARTIAL_FILE but keeps the
    // 10 bytes it received.
    Reply cut = fetch(server.url(QStringLiteral("/cut?announce=1000&send=10")));
    EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(cut.body.size(), 10u);
}

// The test certificate serves HTTPS on a second loopback address. Once the server is stopped, the
// same address refuses connections.
TEST(HttpTestServer, ServesHttpsOnAnotherLoopbackAddressAndStops) {
    hv::testserver::HttpServer::Options options;
    options.host = QStringLiteral("127.0.0.2");
    options.certificateFile = hv::testserver::HttpServer::testCertificateFile();
    options.keyFile = hv::testserver::HttpServer::testKeyFile();
    hv::testserver::HttpServer server(options);
    ASSERT_TRUE(server.start()) << server.errorText().toStdString();
    const QString url = server.url(QStringLiteral("/status/204"));
    ASSERT_TRUE(url.startsWith(QStringLiteral("https://127.0.0.2:")));
    EXPECT_EQ(fetch(url, options.certificateFile).status, 204);

    server.stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(fetch(url, options.certificateFile).code, CURLE_COULDNT_CONNECT);
}

} // namespace
