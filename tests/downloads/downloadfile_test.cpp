// Taking a download's address apart, and what may be played.
#include "web/downloadfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace hv::web;

// Each row gives an address and the protocol flag, host and file name it must yield. The rows show
// that ":80" is dropped from an http host but kept on ftp, and that host case is kept. Encoded
// slashes or backslashes leave only the last part of the name. Control characters and a leading
// "-" or "." are removed. A name with nothing left, or no path, becomes "download".
TEST(DownloadAddress, IsTakenApartIntoProtocolHostAndSafeName) {
    const struct {
        const char* address;
        bool ftp;
        const char* host;
        const char* fileName;
    } cases[] = {
        {"http://host:80/a/b.zip", false, "host", "b.zip"},
        {"http://host:8080/a/b.zip", false, "host:8080", "b.zip"},
        {"https://Host.Example/report.pdf?x=1#top", false, "Host.Example", "report.pdf"},
        {"FTP://files.example/pub/notes.txt", true, "files.example", "notes.txt"},
        {"ftp://files.example:80/pub/a.zip", true, "files.example:80", "a.zip"},
        {"http://host/a/..%2f..%2fx", false, "host", "x"},
        {"http://host/..%5C..%5Cboot.ini", false, "host", "boot.ini"},
        {"http://host/%01bad%0Aname.zip", false, "host", "badname.zip"},
        {"http://host/-rf.zip", false, "host", "rf.zip"},
        {"http://host/.hidden.zip", false, "host", "hidden.zip"},
        {"http://host/%2E%2E", false, "host", "download"},
        {"http://host", false, "host", "download"},
        {"http://host/a-very-long-name-that-goes-on-and-on-and-on.zip", false, "host",
         "a-very-long-name-that-goes-.zip"},
    };
    for (const auto& c : cases) {
        // Any failure inside the loop is labelled with the row's address.
        SCOPED_TRACE(c.address);
        const DownloadAddress a = parseDownloadAddress(QString::fromUtf8(c.address));
        EXPECT_EQ(a.ftp, c.ftp);
        EXPECT_EQ(a.host, QString::fromUtf8(c.host));
        EXPECT_EQ(a.fileName, QString::fromUtf8(c.fileName));
        // Only the file name is cleaned. The url field must hold the address exactly as passed,
        // including its query, fragment and encoded traversal.
        EXPECT_EQ(a.url, QString::fromUtf8(c.address)) << "fetched as given";
    }
}

// Every row writes to the same file, "item", so the offered name reaches checkPlayable only
// through its second argument. The rows show that content decides over a harmless name: a script
// named notes.txt and the elf bytes named paper.pdf are both refused. A name can also refuse
// harmless content, as the png bytes named photo.desktop are.
TEST(DownloadPlay, OnlyDocumentsAndMediaJudgedFromContentAndName) {
    QTemporaryDir dir;
    const QByteArray pdf = "%PDF-1.4\n%%EOF\n";
    // The explicit length keeps the embedded zero bytes, where a plain C string would stop at the
    // first one.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // The literal is split so the hex escape stops after "\x7f". Otherwise the following "E" and
    // "F", being hex digits, would join the escape. Zero padding makes the content 64 bytes long.
    const QByteArray elf = QByteArray("\x7f"
                                      "ELF\x02\x01\x01\0",
                                      8) +
                           QByteArray(56, '\0');
    const struct {
        const char* name;
        QByteArray content;
        bool playable;
    } cases[] = {
        {"paper.pdf", pdf, true},
        {"photo.png", png, true},
        {"letter.txt", "Dear Kim,\nsee you.\n", true},
        {"tool.sh", "#!/bin/sh\necho hi\n", false},
        {"notes.txt", "#!/bin/sh\nrm -rf ~\n", false}, // a script under a text name
        {"paper.pdf", elf, false},                     // a program under a pdf name
        {"viewer", elf, false},
        {"game.exe", QByteArray("MZ\x90\0", 4) + QByteArray(60, '\0'), false},
        {"setup.txt", "plain words", true},
        {"launch.desktop", "[Desktop Entry]\nType=Application\nExec=sh\n", false},
        {"photo.desktop", png, false}, // a desktop entry by its name
        {"run.py", "print('hi')\n", false},
        {"page.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("item"));
        QFile f(path);
        // Truncate clears the previous row's longer content, so no stale tail is left after a
        // shorter write.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        const PlayCheck check = checkPlayable(path, QString::fromUtf8(c.name));
        // The detected MIME type is printed when a row fails.
        EXPECT_EQ(check.playable, c.playable) << check.mimeType.toStdString();
    }
}

// kilobytesText divides by 1024 and shows one decimal: 1536 gives 1.5. rateText stays empty under
// 1000 ms. Otherwise it divides whole kilobytes by whole seconds. 10240 bytes over 2500 ms is 10
// KB over 2 s, giving 5.0. 3624 bytes count as 4 KB, giving 2.0 over 2 s.
TEST(DownloadFigures, KilobytesAndRate) {
    EXPECT_EQ(kilobytesText(0), QStringLiteral("0.0"));
    EXPECT_EQ(kilobytesText(1536), QStringLiteral("1.5"));
    EXPECT_EQ(rateText(10240, 999), QString()) << "no rate before a whole second";
    EXPECT_EQ(rateText(10240, 2500), QStringLiteral("5.0"));
    EXPECT_EQ(rateText(3 * 1024 + 600, 2000), QStringLiteral("2.0")) << "4 KB over 2 s";
}

} // namespace
