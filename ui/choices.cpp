// How the window's texts and list items become conversion arguments and names.
#include "choices.h"

#include <cmath>

namespace quorvel::ui {

double leadingNumber(const QString& text) {
    // Only the leading digits and one point are taken, so QString's own
    // (locale-free) conversion of that prefix is exact.
    qsizetype end = 0;
    bool point = false;
    for (; end < text.size(); ++end) {
        const QChar c = text[end];
        if (c == u'.' && !point)
            point = true;
        else if (c < u'0' || c > u'9')
            break;
    }
    bool ok = false;
    const double value = text.left(end).toDouble(&ok);
    return ok ? value : 0.0;
}

int wholeNumber(const QString& item) {
    // nearbyint rounds halves to even in the default rounding mode.
    return static_cast<int>(std::nearbyint(leadingNumber(item)));
}

PaperInches paperInches(const QString& item) {
    // The same inches as the command line's a4 and a5, so both programs
    // make the same pages.
    constexpr double mmPerInch = 25.4;
    if (item == u"A4") return {static_cast<float>(210 / mmPerInch), static_cast<float>(297 / mmPerInch)};
    if (item == u"A5") return {static_cast<float>(148 / mmPerInch), static_cast<float>(210 / mmPerInch)};
    return {static_cast<float>(leadingNumber(item)), static_cast<float>(leadingNumber(item.right(3)))};
}

QString pickerOutputName(const QString& inputName) {
    if (inputName.size() < 3) return {};
    return inputName.chopped(3) + QStringLiteral("pdf");
}

QString commandLineOutputName(const QString& inputName) {
    if (inputName.size() < 4) return {};
    // Only an extension is cut: cutting into the name itself would write over
    // an unrelated document (chapter1 is not chap).
    const qsizetype nameStart = inputName.lastIndexOf(u'/') + 1;
    const qsizetype point = inputName.lastIndexOf(u'.');
    if (point > nameStart && point <= inputName.size() - 4) return inputName.chopped(4) + QStringLiteral(".pdf");
    return inputName + QStringLiteral(".pdf");
}

namespace {

constexpr char16_t kEscapedByte = 0xDC00;  // plus the byte, from 0x80 on

// The length of the valid UTF-8 sequence at `at`, or 0.
std::size_t utf8Sequence(const unsigned char* at, std::size_t left) {
    const unsigned char lead = at[0];
    std::size_t length = 0;
    char32_t lowest = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, lowest = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, lowest = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, lowest = 0x10000;
    else return 0;
    if (left < length) return 0;
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((at[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (at[i] & 0x3F);
    }
    // No overlong forms, surrogates or code points past U+10FFFF.
    if (c < lowest || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
    return length;
}

}  // namespace

QString fileNameText(const std::string& bytes) {
    QString text;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = utf8Sequence(data + at, bytes.size() - at);
        if (length == 0) {
            text += QChar(static_cast<char16_t>(kEscapedByte + data[at]));
            ++at;
        } else {
            text += QString::fromUtf8(bytes.data() + at, static_cast<qsizetype>(length));
            at += length;
        }
    }
    return text;
}

std::string fileNameBytes(const QString& text) {
    std::string bytes;
    qsizetype from = 0;  // the start of the stretch of ordinary characters
    const auto flush = [&](qsizetype to) {
        const QByteArray utf8 = text.mid(from, to - from).toUtf8();
        bytes.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        const bool escaped = unit >= kEscapedByte + 0x80 && unit <= kEscapedByte + 0xFF &&
                             (i == 0 || !text[i - 1].isHighSurrogate());
        if (!escaped) continue;
        flush(i);
        bytes += static_cast<char>(unit - kEscapedByte);
        from = i + 1;
    }
    flush(text.size());
    return bytes;
}

QString expandHome(const QString& typed, const QString& home) {
    if (typed == u"~") return home;
    if (!typed.startsWith(QStringLiteral("~/"))) return typed;
    // The home's own final slash is not doubled.
    QString base = home;
    while (base.size() > 1 && base.endsWith(u'/')) base.chop(1);
    return (base == u"/" ? QString() : base) + typed.mid(1);
}

std::vector<FileFilter> convertFilter(const QString& filter) {
    QString list = filter;
    if (!list.endsWith(u'|')) list += u'|';
    const QStringList parts = list.split(u'|');  // ends with the empty text after the final bar
    std::vector<FileFilter> filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters.push_back({parts[i].toStdString(), parts[i + 1].toStdString()});
    return filters;
}

QStringList commandLineNames(const QString& argumentText) {
    QString name = argumentText;
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"')) name = name.mid(1, name.size() - 2);
    if (name.isEmpty()) return {};
    // Capitals matter on most file systems; the lower-case name still finds
    // files that were named on one where they do not.
    const QString lower = name.toLower();
    return lower == name ? QStringList{name} : QStringList{name, lower};
}

}  // namespace quorvel::ui
