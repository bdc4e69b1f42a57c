/*
 * Builds the outgoing message in three forms: the MIME e-mail written to a file for the SMTP
 * sender, the copy filed in Sent, and the news article as raw bytes. Text first passes through the
 * wrapping and CR LF rules here; vmime then builds the header and body. Attachments are opened as
 * streams and read only when the message is generated. writeOutgoingMail turns every failure it
 * meets, thrown or returned, into an Error numbered 2.
 */
#include "mail/sendmail.h"

#include "mail/mailfile.h"
#include "mail/vmimeplatform.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QStringDecoder>

#include <vmime/contentDispositionField.hpp>
#include <vmime/contentTypeField.hpp>
#include <vmime/vmime.hpp>

#include <fstream>

namespace hv::mail {

namespace {

constexpr qsizetype WrapWidth = 76;

// toStdString encodes as UTF-8, so every std::string handed to vmime here is UTF-8.
std::string utf8(const QString& s) {
    return s.toStdString();
}

// Empty input counts as ASCII; one byte of 0x80 or above makes the whole text non-ASCII.
bool isAscii(const QByteArray& bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Lines of the outgoing text end in CR LF whatever the letter used.
QByteArray withCrLf(const QString& text) {
    // Lone CR, lone LF and CR LF each become one CR LF: "a\rb\nc\r\nd" gives "a\r\nb\r\nc\r\nd".
    // The reserve allows one extra byte per 40 for the added LFs.
    QByteArray out;
    const QByteArray in = text.toUtf8();
    out.reserve(in.size() + in.size() / 40);
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\r') {
            out += "\r\n";
            // Skipping the LF after a CR keeps a CR LF pair from turning into two line breaks.
            if (i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

bool longestLineAtMost(const QByteArray& text, qsizetype limit) {
    // run counts bytes since the last CR or LF, so the CR LF pair itself adds nothing; the scan
    // fails on the first line longer than limit.
    qsizetype run = 0;
    for (const char c : text) {
        run = (c == '\n' || c == '\r') ? 0 : run + 1;
        if (run > limit)
            return false;
    }
    return true;
}

// The charset a text file declares: plain ASCII, UTF-8, or unknown (empty).
QByteArray textFileCharset(const QString& path) {
    // Returns empty when the file cannot be opened, and "us-ascii" for an empty or all-ASCII file.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    bool ascii = true;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    while (!f.atEnd()) {
        // Reading in 64 KiB chunks keeps large attachments out of memory. ASCII chunks before the
        // first non-ASCII one are not decoded, since ASCII is already valid UTF-8.
        const QByteArray chunk = f.read(64 * 1024);
        if (ascii && isAscii(chunk))
            continue;
        ascii = false;
        (void)decoder.decode(chunk);
        // Invalid UTF-8 in any later chunk ends the scan with no charset, and the part then
        // carries no charset parameter.
        if (decoder.hasError())
            return {};
    }
    return ascii ? QByteArray("us-ascii") : QByteArray("utf-8");
}

// A To or CC line as addresses, with names in any language encoded as the header needs.
vmime::addressList parseAddresses(const QString& line) {
    vmime::addressList list;
    // Each address is parsed on its own. Only a display name with non-ASCII bytes is replaced by a
    // UTF-8 text, which the header writes as encoded words; ASCII names stay as parsed.
    for (const QString& a : addressesOf(line)) {
        vmime::mailbox box;
        box.parse(utf8(a));
        const std::string name = box.getName().getWholeBuffer();
        if (!isAscii(QByteArray::fromStdString(name)))
            box.setName(*vmime::text::newFromString(name, vmime::charsets::UTF_8));
        list.appendAddress(vmime::make_shared<vmime::mailbox>(box));
    }
    return list;
}

vmime::datetime toVmime(const QDateTime& when) {
    // An invalid date is replaced by the local time now. The zone goes in minutes, so an offset of
    // 7200 seconds (UTC+2) becomes 120.
    const QDateTime d = when.isValid() ? when : QDateTime::currentDateTime();
    return vmime::datetime(d.date().year(), d.date().month(), d.date().day(), d.time().hour(),
                           d.time().minute(), d.time().second(), d.offsetFromUtc() / 60);
}

void setTextBody(const vmime::shared_ptr<vmime::body>& body, const QString& text) {
    const QByteArray bytes = withCrLf(text);
    // us-ascii 7bit is chosen only when every byte is ASCII and no line exceeds 998 bytes, the
    // mail format's line limit. One accented letter or one 1000-byte line sends the body as UTF-8
    // quoted-printable instead.
    const bool plain = isAscii(bytes) && longestLineAtMost(bytes, 998);
    body->setContents(vmime::make_shared<vmime::stringContentHandler>(bytes.toStdString()),
                      vmime::mediaType(vmime::mediaTypes::TEXT, vmime::mediaTypes::TEXT_PLAIN),
                      plain ? vmime::charset(vmime::charsets::US_ASCII)
                            : vmime::charset(vmime::charsets::UTF_8),
                      vmime::encoding(plain ? vmime::encodingTypes::SEVEN_BIT
                                            : vmime::encodingTypes::QUOTED_PRINTABLE));
}

Status addFilePart(const vmime::shared_ptr<vmime::body>& body, const QString& path) {
    QFileInfo info(path);
    // The stream is opened before the checks, so a file that exists but cannot be opened also
    // fails with Error 2; on that return the unique_ptr closes it.
    auto in =
        std::make_unique<std::ifstream>(QFile::encodeName(path).constData(), std::ios::binary);
    if (!info.isFile() || !*in)
        return Error{2, QStringLiteral("The file ") + path + QStringLiteral(" cannot be read.")};
    const PartKind kind = partKind(path);
    const std::string name = utf8(info.fileName());
    auto part = vmime::make_shared<vmime::bodyPart>();
    auto header = part->getHeader();
    auto type = vmime::dynamicCast<vmime::contentTypeField>(header->ContentType());
    type->setValue(vmime::mediaType(kind.type.toStdString(), kind.subtype.toStdString()));
    // A .txt file holding invalid UTF-8 goes out as text/plain with no charset.
    if (kind.type == "text") {
        if (const QByteArray cs = textFileCharset(path); !cs.isEmpty())
            type->setCharset(vmime::charset(cs.toStdString()));
    }
    // The file name goes both into the name parameter and into the Content-Disposition filename,
    // each as a UTF-8 word, so names in any language survive.
    type->appendParameter(
        vmime::make_shared<vmime::parameter>("name", vmime::word(name, vmime::charsets::UTF_8)));
    auto disposition =
        vmime::dynamicCast<vmime::contentDispositionField>(header->ContentDisposition());
    disposition->setValue(vmime::contentDisposition(
        kind.inlineDisposition ? vmime::contentDispositionTypes::INLINE
                               : vmime::contentDispositionTypes::ATTACHMENT));
    disposition->setFilename(vmime::word(name, vmime::charsets::UTF_8));
    // release hands the open ifstream to the adapter, whose true flag makes it the owner. The file
    // is read only when the message is generated, and base64 carries any bytes.
    auto stream = vmime::make_shared<vmime::utility::inputStreamPointerAdapter>(in.release(), true);
    part->getBody()->setContents(
        vmime::make_shared<vmime::streamContentHandler>(stream, size_t(info.size())));
    part->getBody()->setEncoding(vmime::encoding(vmime::encodingTypes::BASE64));
    body->appendPart(part);
    return {};
}

} // namespace

QString WrapAt76(const QString& input) {
    // Text of at most 76 characters comes back unchanged, whatever line breaks it holds.
    if (input.size() <= WrapWidth)
        return input;
    QString text = input;
    QString out;
    out.reserve(input.size() + input.size() / 30);
    while (text.size() > WrapWidth) {
        const QStringView head = QStringView(text).left(WrapWidth);
        qsizetype length = 0;
        // CR LF is tested first, so a CR LF anywhere in the head wins over an earlier lone LF. The
        // cut falls after the CR only. The LF then starts the next remainder and is copied on a
        // later pass, so the pair still comes out intact.
        if (const qsizetype crlf = head.indexOf(u"\r\n"); crlf >= 0) {
            length = crlf + 1;
        } else if (const qsizetype lf = head.indexOf(u'\n'); lf >= 0) {
            length = lf + 1;
        } else if (const qsizetype cr = head.indexOf(u'\r'); cr < 0) {
            length = WrapWidth;
            // Columns 75 down to 66: the blank stays at the end of its line.
            for (qsizetype i = 74; i >= 65; --i) {
                if (head[i] == u' ') {
                    length = i + 1;
                    break;
                }
            }
        } else {
            // A lone CR is kept as the line's end, and no CR LF is added.
            length = cr + 1;
        }
        const QStringView line = QStringView(text).left(length);
        out += line;
        // A CR LF is added only after a cut made by the blank rule or the hard limit; a line that
        // ends at one of the text's own breaks is copied as it is.
        if (!line.endsWith(u'\r') && !line.endsWith(u'\n'))
            out += QStringLiteral("\r\n");
        text.remove(0, length);
    }
    // The last remainder of 76 characters or fewer is appended without a break.
    return out + text;
}

QStringList splitAttachmentList(const QString& list) {
    if (list.size() < 2)
        return {};
    static const QString separator = QStringLiteral("\" \"");
    // A single entry only loses its first and last characters, the quotes. With several entries,
    // splitting at quote-blank-quote leaves a quote only at the start of the first piece and the
    // end of the last: "a" "b" splits into "a and b", which are trimmed to a and b.
    if (!list.contains(separator))
        return {list.mid(1, list.size() - 2)};
    QStringList paths = list.split(separator);
    if (paths.first().startsWith(QLatin1Char('"')))
        paths.first().remove(0, 1);
    if (paths.last().endsWith(QLatin1Char('"')))
        paths.last().chop(1);
    return paths;
}

PartKind partKind(const QString& path) {
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    // The extension runs from the path's first '.' and is compared in lower case, so Photo.JPG
    // goes out inline as image/jpg.
    const QString ext = dot < 0 ? QString() : path.mid(dot).toLower();
    if (ext == QLatin1String(".zip"))
        return {"application", "x-zip-compressed", false};
    if (ext == QLatin1String(".txt"))
        return {"text", "plain", true};
    if (ext == QLatin1String(".gif") || ext == QLatin1String(".bmp") ||
        ext == QLatin1String(".jpg"))
        return {"image", ext.mid(1).toLatin1(), true};
    // The extension rule knows only these; the desktop's database knows the rest.
    static const QMimeDatabase db;
    // The database is built once, on the first path not matched above.
    const QString name = db.mimeTypeForFile(path).name();
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    // A type name without a slash, or one that starts with a slash, falls back to an
    // application/octet-stream attachment; "application/pdf" splits into application and pdf.
    if (slash <= 0)
        return {"application", "octet-stream", false};
    return {name.left(slash).toLatin1(), name.mid(slash + 1).toLatin1(), false};
}

QString outgoingText(const SendRequest& request, const QString& signature) {
    // The two CR LF are added even when the signature is empty.
    return (request.wrapLetter ? WrapAt76(request.letter) : request.letter) +
           QStringLiteral("\r\n\r\n") + signature;
}

QStringList addressesOf(const QString& line) {
    // Semicolons are treated as commas, and pieces that are empty or hold only blanks are dropped,
    // so "a@x; ;b@y," gives a@x and b@y.
    QString normal = line;
    normal.replace(QLatin1Char(';'), QLatin1Char(','));
    QStringList out;
    for (const QString& a : normal.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!a.trimmed().isEmpty())
            out << a.trimmed();
    }
    return out;
}

Status writeOutgoingMail(const OutgoingMail& mail, const QString& path) {
    // Runs before any vmime object is made here.
    ensureVmimePlatform();
    try {
        auto msg = vmime::make_shared<vmime::message>();
        auto header = msg->getHeader();
        header->From()->setValue(vmime::mailbox(utf8(mail.from)));
        header->To()->setValue(parseAddresses(mail.to));
        // An empty or blank CC line adds no Cc field at all.
        if (!addressesOf(mail.cc).isEmpty())
            header->Cc()->setValue(parseAddresses(mail.cc));
        header->Subject()->setValue(
            *vmime::text::newFromString(utf8(mail.subject), vmime::charsets::UTF_8));
        header->Date()->setValue(toVmime(mail.date));
        header->MessageId()->setValue(vmime::messageId::generateId());
        header->MimeVersion()->setValue(std::string("1.0"));
        header->appendField(
            vmime::headerFieldFactory::getInstance()->create("X-Mailer", "Halvoran 3.0"));
        // Without files the letter is the whole body. With files the message becomes
        // multipart/mixed: the text part comes first, then one part per file in list order.
        if (mail.files.isEmpty()) {
            setTextBody(msg->getBody(), mail.text);
        } else {
            header->ContentType()->setValue(
                vmime::mediaType(vmime::mediaTypes::MULTIPART, vmime::mediaTypes::MULTIPART_MIXED));
            auto text = vmime::make_shared<vmime::bodyPart>();
            setTextBody(text->getBody(), mail.text);
            msg->getBody()->appendPart(text);
            for (const QString& file : mail.files) {
                // The first unreadable file ends the build before the output file is opened, so an
                // existing file at path is left as it was.
                if (Status s = addFilePart(msg->getBody(), file); !s)
                    return s;
            }
        }
        // trunc drops any earlier content. The stream is checked after opening and again after
        // close, which also catches a failed write.
        std::ofstream out(QFile::encodeName(path).constData(), std::ios::binary | std::ios::trunc);
        if (!out)
            return Error{2, QStringLiteral("The message cannot be prepared in ") + path};
        vmime::utility::outputStreamAdapter os(out);
        // generate is the step that actually reads the attached files and encodes them into the
        // output.
        msg->generate(os);
        os.flush();
        out.close();
        if (!out)
            return Error{2, QStringLiteral("The message cannot be prepared in ") + path};
        return {};
    } catch (const vmime::exception& e) {
        return Error{2, QString::fromStdString(e.what())};
    } catch (const std::exception& e) {
        return Error{2, QString::fromStdString(e.what())};
    }
}

QString sentCopyBody(const SendRequest& request) {
    // With files, the letter is kept unwrapped and the raw quoted list follows the note. Without
    // files, it is wrapped whatever wrapLetter says.
    if (!request.attachedFiles.isEmpty())
        return request.letter +
               QStringLiteral("\r\nThe following file was attached to the E-Mail ") +
               request.attachedFiles;
    return WrapAt76(request.letter);
}

Result<QString> StoreSentCopy(const QString& mailFile, const SendRequest& request,
                              const QDateTime& when) {
    auto file = MailFile::open(mailFile);
    // An error opening the mail file is returned as it is, and nothing is stored.
    if (!file)
        return file.error();
    StoredMessage msg;
    msg.correspondent = request.to;
    msg.subject = request.subject;
    msg.date = when.toString(Qt::RFC2822Date);
    msg.headers = QStringLiteral(" ");
    msg.direction = DirectionSent;
    msg.readState = Unread;
    msg.body = sentCopyBody(request);
    return file->addMessage(SentFolder, LastMessageSent, msg);
}

QByteArray articleText(const QString& group, const QString& subject, const QString& from,
                       const QString& letter) {
    ensureVmimePlatform();
    // The Newsgroups line is written by hand in UTF-8. The vmime header that follows adds Subject,
    // as encoded words when needed, and From.
    QByteArray out = "Newsgroups: " + group.toUtf8() + "\r\n";
    vmime::header header;
    header.Subject()->setValue(*vmime::text::newFromString(utf8(subject), vmime::charsets::UTF_8));
    header.From()->setValue(vmime::mailbox(utf8(from)));
    out += QByteArray::fromStdString(header.generate());
    const QByteArray body = letter.toUtf8();
    // Only a non-ASCII body adds the MIME lines declaring UTF-8 sent 8bit; an ASCII body goes out
    // with no MIME header.
    if (!isAscii(body))
        out += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
               "Content-Transfer-Encoding: 8bit\r\n";
    // The header must end in CR LF before the empty line that separates it from the body. The
    // letter itself is neither wrapped nor converted to CR LF here.
    if (!out.endsWith("\r\n"))
        out += "\r\n";
    return out + "\r\n" + body;
}

} // namespace hv::mail
