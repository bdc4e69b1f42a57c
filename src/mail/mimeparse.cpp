/*
 * Turns a raw received message into a ParsedMail. Sender, subject and date come from the raw
 * header block through rawField and decodeHeaderText, so a field vmime rejects still yields what
 * can be read. vmime then parses the whole message, and Walker visits its parts depth first. The
 * first inline text/plain part becomes the body, and later ones are appended to it. The first HTML
 * part is kept as a fallback, and every other part is written to a numbered file in the work
 * folder. parseMessageFile feeds the parser through FileWindow, whose refills check the StopCheck
 * and throw ParseStopped, which walkParsed turns into stoppedError; parseMessage parses bytes in
 * memory with no stop check.
 */
#include "mail/mimeparse.h"

#include "mail/vmimeplatform.h"
#include "store/errors.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <vmime/contentDispositionField.hpp>
#include <vmime/contentTypeField.hpp>
#include <vmime/vmime.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

namespace hv::mail {

namespace {

QString fromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

bool isValidUtf8(const QByteArray& bytes) {
    return QByteArrayView(bytes).isValidUtf8();
}

// Charsets in which the bytes below 128 are ASCII.
bool asciiBased(const std::string& lowerName) {
    return lowerName == "us-ascii" || lowerName == "ascii" || lowerName == "utf-8" ||
           lowerName.rfind("iso-8859-", 0) == 0 || lowerName.rfind("windows-125", 0) == 0;
}

bool allAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// Any byte sequence yields text and nothing here fails: valid UTF-8 is read as UTF-8, anything
// else as windows-1252 when Qt's decoder knows it, else as Latin-1.
QString eightBit(const QByteArray& bytes) {
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    QStringDecoder d("windows-1252");
    return d.isValid() ? QString(d.decode(bytes)) : QString::fromLatin1(bytes);
}

// Bytes in a charset as text; a charset nobody knows is read like unlabelled 8-bit text.
QString toText(const std::string& bytes, const std::string& charsetName) {
    if (!charsetName.empty()) {
        // Most text is ASCII or UTF-8 already: no conversion needed, and none is the cheapest.
        const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
        // Lower-cased only for the comparisons below; vmime is still given the name as the message
        // wrote it.
        const std::string name = vmime::utility::stringUtils::toLower(charsetName);
        // The shortcut covers a "utf-8" label on valid bytes, or an ASCII-based label on bytes all
        // below 128. For example "ISO-8859-1" with "Hello" skips vmime, while the same label with
        // byte 0xE9 goes on to the conversion.
        if (name == "utf-8" ? view.isValidUtf8() : asciiBased(name) && allAscii(view))
            return QString::fromUtf8(view);
        // A charset vmime cannot convert throws, and the bytes then fall through to eightBit, as
        // they do when no charset is given at all.
        try {
            std::string out;
            vmime::charset::convert(bytes, out, vmime::charset(charsetName),
                                    vmime::charsets::UTF_8);
            return fromUtf8(out);
        } catch (const vmime::exception&) {
        }
    }
    return eightBit(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

// An absent field or parameter gives an empty string. A value whose charset conversion throws is
// read from its raw buffer through eightBit instead.
QString paramText(const vmime::shared_ptr<vmime::parameterizedHeaderField>& field,
                  const char* name) {
    if (!field)
        return {};
    auto p = field->findParameter(name);
    if (!p)
        return {};
    try {
        return fromUtf8(p->getValue().getConvertedText(vmime::charsets::UTF_8));
    } catch (const vmime::exception&) {
        return eightBit(QByteArray::fromStdString(p->getValue().getBuffer()));
    }
}

// State for one walk over one message. out is the result being filled, html holds the first HTML
// part's text, havePlain records that out.body came from a plain part, and saved numbers the part
// files.
struct Walker {
    QString workFolder;
    ParsedMail& out;
    QString html;
    bool havePlain = false;
    int saved = 0;
    QString error;

    // Each call writes workFolder/partN, with N counting from 1 for this walker, replacing any
    // file of that name. The stream is checked again after close so that a failed final write is
    // also a WriteFault. Only a fully written part is added to out.parts.
    Status save(const vmime::shared_ptr<const vmime::contentHandler>& contents, QString name) {
        const QString path = workFolder + QStringLiteral("/part") + QString::number(++saved);
        std::ofstream file(QFile::encodeName(path).constData(), std::ios::binary | std::ios::trunc);
        if (!file)
            return store::makeError(store::Errc::WriteFault, path);
        vmime::utility::outputStreamAdapter os(file);
        contents->extract(os);
        file.close();
        if (!file)
            return store::makeError(store::Errc::WriteFault, path);
        out.parts.append({std::move(name), path});
        return {};
    }

    Status walk(const vmime::shared_ptr<const vmime::bodyPart>& part) {
        auto header = part->getHeader();
        auto type = header->findField<vmime::contentTypeField>(vmime::fields::CONTENT_TYPE);
        // A part with no usable Content-Type is treated as text/plain.
        std::string major = "text", minor = "plain";
        if (type) {
            if (auto media = type->getValue<vmime::mediaType>()) {
                major = vmime::utility::stringUtils::toLower(media->getType());
                minor = vmime::utility::stringUtils::toLower(media->getSubType());
            }
        }
        auto body = part->getBody();
        // Subparts are walked in order and the first failure ends the whole walk; a multipart part
        // itself is never saved.
        if (major == "multipart") {
            for (size_t i = 0; i < body->getPartCount(); ++i) {
                if (Status s = walk(body->getPartAt(i)); !s)
                    return s;
            }
            return {};
        }
        auto disposition =
            header->findField<vmime::contentDispositionField>(vmime::fields::CONTENT_DISPOSITION);
        // The disposition's filename wins over the type's name parameter.
        QString name = paramText(disposition, "filename");
        if (name.isEmpty())
            name = paramText(type, "name");
        const bool attachedText =
            disposition &&
            vmime::utility::stringUtils::toLower(
                disposition->getValue<vmime::contentDisposition>()->getName()) == "attachment";
        auto contents = body->getContents();
        // Only unnamed text that is not marked as an attachment is read as text. Every other part
        // is saved, including an unnamed non-text part, which gets an empty name.
        if (major == "text" && name.isEmpty() && !attachedText) {
            std::string decoded;
            vmime::utility::outputStreamStringAdapter os(decoded);
            contents->extract(os);
            const QString text = toText(decoded, paramText(type, "charset").toStdString());
            if (minor == "html") {
                // Only the first HTML part is kept; it is used only when the message has no plain
                // part at all.
                if (html.isEmpty())
                    html = text;
            } else if (!havePlain) {
                out.body = text;
                havePlain = true;
            } else {
                // A second plain part, for example after an alternative or a digest, is joined to
                // the body after a newline.
                out.body += QLatin1Char('\n') + text;
            }
            return {};
        }
        return save(contents, name);
    }
};

// Thrown through the parser when Stop is seen: not a library error, so nothing inside it takes it
// for a malformed message and goes on.
struct ParseStopped {};

// A message file for the parser, read through a window of our own. The parser steps back by a few
// bytes all the time; a stream that goes back to the disk at each step makes a large message
// take minutes. Every read of the parse and of the parts' contents comes through here, so a
// refill (every quarter MiB) is where Stop is seen.
class FileWindow final : public vmime::utility::seekableInputStream {
public:
    // The file is opened unbuffered because the window does its own buffering in blocks of
    // WindowSize.
    FileWindow(const QString& path, StopCheck stopped)
        : file_(path), stopped_(std::move(stopped)) {}
    bool open() {
        if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        length_ = size_t(file_.size());
        return true;
    }
    size_t length() const { return length_; }
    bool eof() const override { return pos_ >= length_; }
    void reset() override { pos_ = 0; }
    // Bytes are copied from the window, and it is refilled whenever pos_ lies outside start_ to
    // start_ plus its size. The result is short of count only at the end of the file or when a
    // refill brings nothing at pos_.
    size_t read(vmime::byte_t* const data, const size_t count) override {
        size_t done = 0;
        while (done < count && pos_ < length_) {
            if ((pos_ < start_ || pos_ >= start_ + window_.size()) && !fill())
                break;
            const size_t at = pos_ - start_;
            const size_t n = std::min(count - done, window_.size() - at);
            std::memcpy(data + done, window_.data() + at, n);
            done += n;
            pos_ += n;
        }
        return done;
    }
    // Skipping is clamped to the file's length, so the count returned can be less than asked for.
    size_t skip(const size_t count) override {
        const size_t n = std::min(count, length_ - std::min(pos_, length_));
        pos_ += n;
        return n;
    }
    size_t getPosition() const override { return pos_; }
    // A seek past the end stops at the length, where eof() becomes true.
    void seek(const size_t pos) override { pos_ = std::min(pos, length_); }

private:
    static constexpr size_t WindowSize = 256 * 1024;
    static constexpr size_t StepBack = 4096;
    // Stop is asked only here, so it is seen only when the parser moves outside the current
    // window. ParseStopped passes through vmime because it is not a vmime::exception.
    bool fill() {
        if (stopped_ && stopped_())
            throw ParseStopped{};
        // A little before the position too, for the parser's next step back.
        start_ = pos_ > StepBack ? pos_ - StepBack : 0;
        window_.resize(WindowSize);
        const qint64 got =
            file_.seek(qint64(start_)) ? file_.read(window_.data(), qint64(WindowSize)) : -1;
        // A failed seek or read leaves an empty window, so fill returns false and read returns
        // what it has so far.
        window_.resize(got > 0 ? size_t(got) : 0);
        return pos_ < start_ + window_.size();
    }
    QFile file_;
    StopCheck stopped_;
    size_t length_ = 0;
    size_t pos_ = 0;
    size_t start_ = 0;
    std::vector<char> window_;
};

// The lines before the first empty one.
QByteArray headerBlock(const char* data, qsizetype size) {
    qsizetype at = 0;
    while (at < size) {
        const auto* nl = static_cast<const char*>(std::memchr(data + at, '\n', size_t(size - at)));
        const qsizetype end = nl ? nl - data + 1 : size;
        // An empty line is a lone "\n" or "\r\n". The returned block ends with the last header
        // line's newline and leaves out the empty line. Data with no empty line is all header.
        if (data[at] == '\n' || (end - at == 2 && data[at] == '\r'))
            break;
        at = end;
    }
    return QByteArray(data, at);
}

// The unfolded raw value of the first field of that name.
QByteArray rawField(const QByteArray& block, const QByteArray& name) {
    const QList<QByteArray> lines = block.split('\n');
    QByteArray value;
    bool inField = false;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        // A continuation line starting with a space or tab is appended as it stands, with its
        // leading blank. Any other line ends the field, so only the first field of that name is
        // taken.
        if (inField) {
            if (!line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
                value += line;
                continue;
            }
            break;
        }
        const qsizetype colon = line.indexOf(':');
        // colon > 0 skips lines that start with a colon; the field name is trimmed and compared
        // without regard to case.
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            value = line.mid(colon + 1);
            inField = true;
        }
    }
    return value.trimmed();
}

} // namespace

// Text without "=?" has no encoded words and goes only through eightBit. Otherwise vmime splits it
// into words, each with its own charset, which toText converts and joins. simplified() then
// collapses runs of blanks. A vmime failure falls back to eightBit of the whole raw value.
QString decodeHeaderText(const QByteArray& raw) {
    if (!raw.contains("=?"))
        return eightBit(raw).simplified();
    try {
        auto text = vmime::text::decodeAndUnfold(raw.toStdString());
        QString out;
        for (size_t i = 0; i < text->getWordCount(); ++i) {
            auto word = text->getWordAt(i);
            out += toText(word->getBuffer(), word->getCharset().getName());
        }
        return out.simplified();
    } catch (const vmime::exception&) {
        return eightBit(raw).simplified();
    }
}

// The order matters. Source newlines are collapsed to spaces before the break tags become "\n", so
// only tags make line breaks. Entities are decoded after the tags are removed, so "&lt;b&gt;"
// stays as the text "<b>". For example, "<p>a\n b</p>" becomes "\na b\n" and then "a b".
QString htmlToText(const QString& html) {
    QString s = html;
    // Removes script, style and head elements with their contents. The backreference requires the
    // matching closing tag, and the lazy match stops at the first one.
    static const QRegularExpression hidden(QStringLiteral("<(script|style|head)\\b.*?</\\1\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression breaks(
        QStringLiteral("<\\s*(br|/p|/div|/tr|/h[1-6]|/li|p|div|tr|li)\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\r\\n]+"));
    s.remove(hidden);
    s.replace(blanks, QStringLiteral(" "));
    s.replace(breaks, QStringLiteral("\n"));
    s.remove(tags);
    static const QRegularExpression entity(QStringLiteral("&(#x[0-9a-fA-F]+|#[0-9]+|[a-zA-Z]+);"));
    QString out;
    qsizetype last = 0;
    for (auto it = entity.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        out += s.mid(last, m.capturedStart() - last);
        const QString e = m.captured(1);
        char32_t code = 0;
        if (e.startsWith(QLatin1String("#x")) || e.startsWith(QLatin1String("#X")))
            code = e.mid(2).toUInt(nullptr, 16);
        else if (e.startsWith(QLatin1Char('#')))
            code = e.mid(1).toUInt();
        else {
            static const QHash<QString, char32_t> named{
                {QStringLiteral("amp"), U'&'},   {QStringLiteral("lt"), U'<'},
                {QStringLiteral("gt"), U'>'},    {QStringLiteral("quot"), U'"'},
                {QStringLiteral("apos"), U'\''}, {QStringLiteral("nbsp"), U' '}};
            // An unknown name gives 0, which keeps the entity as written.
            code = named.value(e.toLower(), 0);
        }
        // A code of 0 or above U+10FFFF leaves the entity text unchanged. For example "&#65;"
        // gives "A", while "&#x110000;" stays as it is.
        out += code && code < 0x110000 ? QString::fromUcs4(&code, 1) : m.captured(0);
        last = m.capturedEnd();
    }
    out += s.mid(last);
    QStringList lines = out.split(QLatin1Char('\n'));
    for (QString& l : lines)
        l = l.trimmed();
    return lines.join(QLatin1Char('\n')).trimmed();
}

namespace {

// The header values come from the raw block, so that malformed fields keep what can be read.
ParsedMail headerValues(const QByteArray& block) {
    ParsedMail out;
    out.headers = eightBit(block);
    out.sender = decodeHeaderText(rawField(block, "From"));
    out.subject = decodeHeaderText(rawField(block, "Subject"));
    out.date = decodeHeaderText(rawField(block, "Date"));
    return out;
}

// out arrives holding the header values, parse fills the vmime message, and the walker adds body
// and parts. ParseStopped becomes stoppedError, and library and standard exceptions become
// ReadFault with their message. Part files written before a failure stay in workFolder.
Result<ParsedMail> walkParsed(ParsedMail out, const QString& workFolder,
                              const std::function<void(vmime::message&)>& parse) {
    Walker walker{workFolder, out, {}, false, 0, {}};
    try {
        auto message = vmime::make_shared<vmime::message>();
        parse(*message);
        if (Status s = walker.walk(message); !s)
            return s.error();
    } catch (const ParseStopped&) {
        return stoppedError();
    } catch (const vmime::exception& e) {
        return Error{int(store::Errc::ReadFault), QString::fromStdString(e.what())};
    } catch (const std::exception& e) {
        return Error{int(store::Errc::ReadFault), QString::fromStdString(e.what())};
    }
    // With no plain part the body is the HTML rendered as text; with neither kind, htmlToText("")
    // leaves it empty.
    if (!walker.havePlain)
        out.body = htmlToText(walker.html);
    return out;
}

} // namespace

Error stoppedError() {
    return Error{StoppedNumber, QStringLiteral("stopped")};
}

// The header values come from a first read of the file, and the body is parsed separately through
// a FileWindow.
Result<ParsedMail> parseMessageFile(const QString& rawPath, const QString& workFolder,
                                    const StopCheck& stopped) {
    ensureVmimePlatform();
    QFile head(rawPath);
    if (!head.open(QIODevice::ReadOnly))
        return store::makeError(store::Errc::ReadFault, rawPath);
    QByteArray start;
    QByteArray block;
    do {
        start += head.read(64 * 1024);
        block = headerBlock(start.constData(), start.size());
    } while (block.size() == start.size() && !head.atEnd());
    head.close();
    ParsedMail out = headerValues(block);

    // The lambda captures file by reference, and walkParsed calls it before returning, while file
    // is still alive.
    auto file = vmime::make_shared<FileWindow>(rawPath, stopped);
    if (!file->open())
        return store::makeError(store::Errc::ReadFault, rawPath);
    return walkParsed(std::move(out), workFolder,
                      [&](vmime::message& message) { message.parse(file, file->length()); });
}

// Parses the whole message from memory; the parse cannot be stopped.
Result<ParsedMail> parseMessage(const std::string& raw, const QString& workFolder) {
    ensureVmimePlatform();
    ParsedMail out = headerValues(headerBlock(raw.data(), qsizetype(raw.size())));
    return walkParsed(std::move(out), workFolder,
                      [&](vmime::message& message) { message.parse(raw); });
}

} // namespace hv::mail
