// How the window's texts and list items become conversion arguments and names.
#include "ui/choices.h"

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
