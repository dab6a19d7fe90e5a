// formConvertToPDF: its controls, its loading, select-all on focus and closing.
#include "main_window.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyleOption>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <string_view>
#include <utility>

#include <quorvel/fonts.h>

#include "choices.h"
#include "programs/program_info.h"

// The artwork is linked into the window's library; a static library has to
// register it by hand.
static void loadArtwork() { Q_INIT_RESOURCE(quorvel); }

namespace quorvel::ui {

namespace {

// A file URL's path, its percent-encoded bytes kept as the bytes they are (a
// name that is not UTF-8 still names its file); empty for a URL that names
// no file of this machine. "localhost" is this machine, as RFC 8089 has it.
QString localPath(const QUrl& url) {
    if (url.scheme() != u"file" || !(url.host().isEmpty() || url.host() == u"localhost")) return {};
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return fileNameText(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// The text without the line ends that stand at either end of it.
QString withoutLineEnds(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    const auto lineEnd = [&](qsizetype i) { return text[i] == u'\n' || text[i] == u'\r'; };
    while (from < to && lineEnd(from)) ++from;
    while (to > from && lineEnd(to - 1)) --to;
    return text.mid(from, to - from);
}

// The standard fonts, as the library names them.
QStringList fontItems() {
    QStringList items;
    for (std::string_view font : standardFonts())
        items << QString::fromLatin1(font.data(), static_cast<qsizetype>(font.size()));
    return items;
}

const QStringList kFontItems = fontItems();
const QStringList kFontSizeItems{QStringLiteral("8pt"),  QStringLiteral("10pt"), QStringLiteral("12pt"),
                                 QStringLiteral("14pt"), QStringLiteral("16pt"), QStringLiteral("18pt"),
                                 QStringLiteral("20pt")};
const QStringList kRotationItems{QStringLiteral("0\u00B0"), QStringLiteral("90\u00B0"), QStringLiteral("180\u00B0"),
                                 QStringLiteral("270\u00B0"), QStringLiteral("360\u00B0")};
// Letter first, the default; then the sizes most of the world prints on.
const QStringList kPageSizeItems{QStringLiteral("8.5\" x 11\""), QStringLiteral("8.5\" x 14\""),
                                 QStringLiteral("14\" x 11\""), QStringLiteral("A4"), QStringLiteral("A5")};

// The layout is drawn in twips; the screen has 15 of them to a pixel.
constexpr int kTwipsPerPixel = 15;

void place(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
                         height / kTwipsPerPixel);
}

template <typename Control>
Control* make(QWidget* container, const char* name) {
    auto* control = new Control(container);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

QLabel* makeLabel(QWidget* container, const char* name, const QString& caption, bool rightAligned) {
    auto* label = make<QLabel>(container, name);
    label->setText(caption);
    label->setAlignment((rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    return label;
}

// Some styles draw the focused button exactly like the default one, so a
// keyboard user cannot tell where the focus is. The style draws the button as
// it always does, and a dotted frame inside it marks the focus, as classic
// dialogs do.
class FocusFrameStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element != CE_PushButton || !(option->state & State_HasFocus)) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(option->palette.color(QPalette::ButtonText), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        // Inside the bevel, clear of the border the style may light up.
        const QRect frame =
            subElementRect(SE_PushButtonFocusRect, option, widget).intersected(option->rect.adjusted(4, 4, -4, -4));
        painter->drawRect(frame.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

QPushButton* makeButton(QWidget* container, const char* name, const QString& caption) {
    auto* button = make<QPushButton>(container, name);
    button->setText(caption);
    // A widget does not own its style; as the button's child it lives exactly as long.
    auto* style = new FocusFrameStyle();
    style->setParent(button);
    button->setStyle(style);
    return button;
}

// The lists were drawn for a narrow drop-down arrow; styles with a wide one
// would hide the end of "10pt" or of a page size. The arrow keeps the style's
// look, only its share of the list shrinks.
class NarrowArrowStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        if (control != CC_ComboBox || (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField))
            return QProxyStyle::subControlRect(control, option, part, widget);
        const QRect inside = option->rect.adjusted(2, 2, -2, -2);
        constexpr int arrow = 14;
        if (part == SC_ComboBoxArrow) return QRect(inside.right() - arrow + 1, inside.top(), arrow, inside.height());
        return QRect(inside.left() + 2, inside.top(), inside.width() - arrow - 2, inside.height());
    }
};

QComboBox* makeList(QWidget* container, const char* name) {
    auto* list = make<QComboBox>(container, name);  // not editable: the user only picks
    // A widget does not own its style; as the list's child it lives exactly as long.
    auto* style = new NarrowArrowStyle();
    style->setParent(list);
    list->setStyle(style);
    return list;
}

// The first of `faces` that is installed, or else the platform's sans-serif face.
QFont dialogFace(const QStringList& faces, qreal pointsize) {
    QFont face;
    face.setFamilies(faces);
    face.setStyleHint(QFont::SansSerif);
    face.setPointSizeF(pointsize);
    return face;
}

bool anyInstalled(const QStringList& faces) {
    return std::any_of(faces.begin(), faces.end(), [](const QString& face) { return QFontDatabase::hasFamily(face); });
}

// Room for a line of text inside each kind of control, as its style draws it.
int textRoom(const QLabel* label) { return label->contentsRect().width(); }

int textRoom(const QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.features = QStyleOptionButton::AutoDefaultButton;
    const QStyle* style = button->style();
    return style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width() -
           style->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
}

int textRoom(const QComboBox* list) {
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = false;
    // The style draws the item one pixel in from each side of the field.
    return list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list).width() - 2;
}

// On Linux Qt names a drop-down list by its current item and leaves its name
// to a label beside it. The window's lists have no labels, so each says its
// own name; the item stays its value, and its items stay its child, where
// screen readers find the chosen one.
class NamedList final : public QAccessibleWidget {
public:
    explicit NamedList(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == list()->view() ? 0 : -1;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return list()->currentText();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State now = QAccessibleWidget::state();
        now.expandable = true;
        now.expanded = list()->view()->isVisible();
        now.collapsed = !now.expanded;
        return now;
    }
    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << showMenuAction(); }
    void doAction(const QString& action) override {
        if (action == showMenuAction())
            list()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* namedLists(const QString& className, QObject* object) {
    auto* list = qobject_cast<QComboBox*>(object);
    if (className != u"QComboBox" || list == nullptr || qobject_cast<formConvertToPDF*>(list->parentWidget()) == nullptr)
        return nullptr;
    return new NamedList(list);
}

// The banner's picture is pixel art: stretched smoothly, as a label stretches
// its picture, its edges blur, the more so on a high-density screen. Each of
// its pixels becomes a block of whole screen pixels instead.
class PixelArtLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        const QPixmap art = pixmap();
        if (art.isNull() || !hasScaledContents()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawPixmap(contentsRect(), art);
    }
};

void whiteBackground(QWidget* control) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, Qt::white);
    control->setPalette(palette);
    control->setAutoFillBackground(true);
}

}  // namespace

void setProgramIcon() {
    loadArtwork();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quorvel/quorvel-pdf.png")));
}

formConvertToPDF::formConvertToPDF(const WindowServices& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    setObjectName(QStringLiteral("formConvertToPDF"));
    setWindowTitle(QString::fromLatin1(kProgramTitle));
    // The layout is drawn for one size: larger it would only add empty grey,
    // smaller it would cut off the buttons. Nothing to maximise, then.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Once, before anything asks the lists for their names.
    static const bool listsNamed = [] {
        QAccessible::installFactory(namedLists);
        return true;
    }();
    Q_UNUSED(listsNamed);
    loadArtwork();
    setWindowIcon(QIcon(QStringLiteral(":/quorvel/quorvel-pdf.png")));
    setFixedSize(6630 / kTwipsPerPixel, 6570 / kTwipsPerPixel);
    setAcceptDrops(true);
    buildControls();
    useFaces(classicFaces(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    connectControls();
    progressDelay_ = new QTimer(this);
    progressDelay_->setSingleShot(true);
    progressDelay_->setTimerType(Qt::PreciseTimer);  // never before the half second
    progressDelay_->setInterval(kProgressDelayMs);
    connect(progressDelay_, &QTimer::timeout, this, &formConvertToPDF::showProgress);
}

QStringList formConvertToPDF::classicFaces() {
    return {QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
            QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")};
}

void formConvertToPDF::useFaces(const QStringList& faces, const QString& fallback) {
    constexpr qreal dialogSize = 8;
    constexpr qreal bannerSize = 18;
    if (anyInstalled(faces)) {
        setFont(dialogFace(faces, dialogSize));
        QFont caption = dialogFace(faces, bannerSize);
        caption.setBold(true);
        lblCaption->setFont(caption);
        alignLabels();
        return;
    }
    // The layout was drawn for the classic face's narrow letters; another face
    // is made as small as it must be for every caption and list item to fit.
    QFont face = dialogFace({fallback}, dialogSize);
    for (qreal size = dialogSize; size > 5; size -= 0.25) {
        face.setPointSizeF(size);
        if (captionsFit(face)) break;
    }
    setFont(face);
    QFont caption = dialogFace({fallback}, bannerSize);
    caption.setBold(true);
    for (qreal size = bannerSize; size > 8; size -= 0.5) {
        caption.setPointSizeF(size);
        const QFontMetrics metrics(caption);
        if (metrics.horizontalAdvance(lblCaption->text()) <= textRoom(lblCaption) &&
            metrics.height() <= lblCaption->height())
            break;
    }
    lblCaption->setFont(caption);
    alignLabels();
}

void formConvertToPDF::alignLabels() {
    // A label's text starts as low as the text of the box beside it, so both
    // stand on one line; QLineEdit centres its line in the room inside its
    // frame and margins.
    const std::pair<QLabel*, QLineEdit*> beside[] = {
        {lblAuthor, txtAuthor}, {lblCreator, txtCreator}, {lblKeyword, txtKeywords},
        {lblSubject, txtSubject}, {lblTitle, txtTitle}};
    for (const auto& [label, box] : beside) {
        QStyleOptionFrame option;
        option.initFrom(box);
        option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
        const QRect room = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box)
                               .marginsRemoved(box->textMargins());
        const int lineHeight = QFontMetrics(box->font()).height();
        const int textTop = box->y() + room.y() + (room.height() - lineHeight + 1) / 2;
        // Never so low that the label cuts its own text.
        const int lowest = std::max(0, label->height() - QFontMetrics(label->font()).height());
        const int shift = std::clamp(textTop - label->y(), 0, lowest);
        label->setContentsMargins(0, shift, 0, 0);
    }
}

bool formConvertToPDF::captionsFit(const QFont& face) const {
    const QFontMetrics metrics(face);
    const auto fits = [&](const QString& text, int room, int height) {
        return metrics.horizontalAdvance(text) <= room && metrics.height() <= height;
    };
    for (const QLabel* label : {lblAuthor, lblCreator, lblKeyword, lblSubject, lblTitle, lblFilename, lblOutputFile})
        if (!fits(label->text(), textRoom(label), label->height())) return false;
    for (const QPushButton* button : {btnOpen, btnSave, btnConvert, btnClose})
        if (!fits(QString(button->text()).remove(u'&'), textRoom(button), button->height())) return false;
    const std::pair<const QComboBox*, const QStringList*> lists[] = {
        {cmbFont, &kFontItems}, {cmbFontSize, &kFontSizeItems}, {cmbRotation, &kRotationItems}, {cmbPageSize, &kPageSizeItems}};
    for (const auto& [list, items] : lists)
        for (const QString& item : *items)
            if (!fits(item, textRoom(list), list->height())) return false;
    return true;
}

formConvertToPDF::~formConvertToPDF() {
    // A conversion under way finishes its document; what it would have said is dropped.
    if (worker_.joinable()) worker_.join();
}

void formConvertToPDF::buildControls() {
    // Created in focus order, so the focus chain starts right before setTabOrder.
    lblAuthor = makeLabel(this, "lblAuthor", tr("Author Name:"), true);
    place(lblAuthor, 150, 1230, 1230, 255);
    txtAuthor = make<QLineEdit>(this, "txtAuthor");
    place(txtAuthor, 1470, 1185, 5100, 360);
    lblCreator = makeLabel(this, "lblCreator", tr("Creator:"), true);
    place(lblCreator, 150, 1680, 1230, 255);
    txtCreator = make<QLineEdit>(this, "txtCreator");
    place(txtCreator, 1470, 1635, 5100, 360);
    lblKeyword = makeLabel(this, "lblKeyword", tr("Keywords:"), true);
    place(lblKeyword, 150, 2145, 1230, 255);
    txtKeywords = make<QLineEdit>(this, "txtKeywords");
    place(txtKeywords, 1470, 2100, 5100, 360);
    lblSubject = makeLabel(this, "lblSubject", tr("Subject:"), true);
    place(lblSubject, 150, 2610, 1230, 255);
    txtSubject = make<QLineEdit>(this, "txtSubject");
    place(txtSubject, 1470, 2565, 5100, 360);
    lblTitle = makeLabel(this, "lblTitle", tr("Title"), true);
    place(lblTitle, 150, 3090, 1230, 255);
    txtTitle = make<QLineEdit>(this, "txtTitle");
    place(txtTitle, 1470, 3045, 5100, 360);
    lblFilename = makeLabel(this, "lblFilename", tr("Input File:"), false);
    place(lblFilename, 135, 3525, 2895, 240);
    txtFilename = make<QLineEdit>(this, "txtFilename");
    place(txtFilename, 120, 3780, 6420, 345);
    btnOpen = makeButton(this, "btnOpen", tr("&Browse.."));
    place(btnOpen, 4980, 4140, 1560, 330);
    lblOutputFile = makeLabel(this, "lblOutputFile", tr("Output File:"), false);
    place(lblOutputFile, 120, 4425, 2895, 225);
    txtOutputFile = make<QLineEdit>(this, "txtOutputFile");
    place(txtOutputFile, 120, 4650, 6420, 345);
    btnSave = makeButton(this, "btnSave", tr("Br&owse.."));
    place(btnSave, 4980, 5010, 1560, 330);
    cmbFont = makeList(this, "cmbFont");
    place(cmbFont, 120, 5040, 2055, 315);
    cmbFontSize = makeList(this, "cmbFontSize");
    place(cmbFontSize, 2160, 5040, 690, 315);
    cmbRotation = makeList(this, "cmbRotation");
    place(cmbRotation, 2835, 5040, 690, 315);
    // Source code highlighted, its language told by the input's file name.
    chkHighlight = make<QCheckBox>(this, "chkHighlight");
    chkHighlight->setText(tr("&Highlight code"));
    place(chkHighlight, 120, 5880, 3495, 300);
    btnConvert = makeButton(this, "btnConvert", tr("&Produce PDF"));
    place(btnConvert, 3750, 5820, 1350, 420);
    btnConvert->setDefault(true);

    // The banner: a borderless white strip, a little wider than the window.
    frmTitle = make<QFrame>(this, "frmTitle");
    place(frmTitle, -45, -15, 6720, 1020);
    frmTitle->setFrameShape(QFrame::NoFrame);
    whiteBackground(frmTitle);

    btnClose = makeButton(this, "btnClose", tr("Close"));
    place(btnClose, 5190, 5820, 1350, 420);

    lblCaption = makeLabel(frmTitle, "lblCaption", QStringLiteral("Quorvel PDF Converter 2"), false);
    place(lblCaption, 210, 225, 5025, 585);
    whiteBackground(lblCaption);

    frmSep = make<QFrame>(this, "frmSep");
    place(frmSep, -60, 5385, 6765, 120);
    frmSep->setFrameShape(QFrame::Box);
    frmSep->setFrameShadow(QFrame::Sunken);

    cmbPageSize = makeList(this, "cmbPageSize");
    place(cmbPageSize, 3540, 5040, 1065, 315);

    Picture1 = make<QFrame>(frmTitle, "Picture1");
    place(Picture1, 5520, 120, 495, 615);
    Picture1->setFrameShape(QFrame::NoFrame);
    Picture1->setFocusPolicy(Qt::NoFocus);  // it cannot show the focus, so it never takes it
    // Wider than its box: the box cuts off its right edge.
    imgIcon = make<PixelArtLabel>(Picture1, "imgIcon");
    place(imgIcon, 0, 0, 570, 615);
    imgIcon->setPixmap(QPixmap(QStringLiteral(":/quorvel/banner.png")));
    imgIcon->setScaledContents(true);

    // The lists in the order they stand, Paper size after Rotation, then the buttons below them.
    QWidget* order[] = {txtAuthor, txtCreator,  txtKeywords, txtSubject,  txtTitle,    txtFilename, btnOpen, txtOutputFile,
                        btnSave,   cmbFont,     cmbFontSize, cmbRotation, cmbPageSize, chkHighlight, btnConvert,
                        btnClose};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    describeControls();
}

void formConvertToPDF::describeControls() {
    // What a screen reader says for each control: a label names the box it
    // stands beside (and its click leads there), the rest are named here.
    const std::pair<QLabel*, QLineEdit*> labelled[] = {
        {lblAuthor, txtAuthor},     {lblCreator, txtCreator},   {lblKeyword, txtKeywords},
        {lblSubject, txtSubject},   {lblTitle, txtTitle},       {lblFilename, txtFilename},
        {lblOutputFile, txtOutputFile}};
    for (const auto& [label, box] : labelled) {
        label->setBuddy(box);
        QString name = label->text();
        if (name.endsWith(u':')) name.chop(1);
        box->setAccessibleName(name);
        label->setAccessibleName(name);
    }
    setAccessibleDescription(tr("Converts a text file into a PDF file"));
    const auto describe = [](QWidget* control, const QString& name, const QString& description) {
        if (!name.isEmpty()) control->setAccessibleName(name);
        control->setAccessibleDescription(description);
    };
    for (QLabel* label : {lblAuthor, lblCreator, lblKeyword, lblSubject, lblTitle})
        describe(label, {}, tr("Names the document information in the box beside it"));
    describe(lblFilename, {}, tr("Names the box below it"));
    describe(lblOutputFile, {}, tr("Names the box below it"));
    describe(txtAuthor, {}, tr("The author written into the PDF's document information"));
    describe(txtCreator, {}, tr("The creator written into the PDF's document information"));
    describe(txtKeywords, {}, tr("The keywords written into the PDF's document information"));
    describe(txtSubject, {}, tr("The subject written into the PDF's document information"));
    describe(txtTitle, {}, tr("The title written into the PDF's document information"));
    describe(txtFilename, {}, tr("The text file to convert; a file dropped on the window lands here"));
    describe(txtOutputFile, {}, tr("The PDF file to write"));
    describe(btnOpen, tr("Choose the input file"), tr("Opens a chooser for the text file to convert"));
    describe(btnSave, tr("Choose the output file"), tr("Opens a chooser for the PDF file to write"));
    describe(cmbFont, tr("Font"), tr("The standard font the text is set in"));
    describe(cmbFontSize, tr("Size"), tr("The font size in points"));
    describe(cmbRotation, tr("Rotation"), tr("How far the pages are turned clockwise when shown"));
    describe(chkHighlight, tr("Highlight source code"),
             tr("Keywords, comments and strings in colours and faces, the language told by the file name"));
    describe(cmbPageSize, tr("Paper size"), tr("The paper the pages are laid out for"));
    describe(btnConvert, tr("Produce PDF"), tr("Converts the input file into the output file"));
    describe(btnClose, tr("Close"), tr("Closes the program"));
    describe(frmTitle, tr("Banner"), tr("The program's name and picture"));
    describe(lblCaption, {}, tr("The program's name"));
    describe(Picture1, tr("Program picture"), tr("A text page turning into a PDF"));
    describe(imgIcon, tr("Program picture"), tr("A text page turning into a PDF"));
    describe(frmSep, tr("Separator"), tr("Sets the buttons apart from the choices above"));
}

void formConvertToPDF::connectControls() {
    for (QLineEdit* box : {txtAuthor, txtCreator, txtKeywords, txtSubject, txtTitle, txtFilename, txtOutputFile})
        box->installEventFilter(this);
    // The user sees the name the home folder makes as soon as the box is left.
    for (QLineEdit* box : {txtFilename, txtOutputFile}) {
        connect(box, &QLineEdit::editingFinished, this, &formConvertToPDF::expandHomeInFileBoxes);
        // A path pasted from a terminal or a file manager often ends with a
        // line end, which no file name the user means holds.
        connect(box, &QLineEdit::textEdited, box, [box](const QString& text) {
            const QString trimmed = withoutLineEnds(text);
            if (trimmed != text) box->setText(trimmed);
        });
    }
    // A closed list's items mark the chosen one as selected, so a screen
    // reader finds it there; the list selects it itself only when it opens.
    for (QComboBox* list : {cmbFont, cmbFontSize, cmbRotation, cmbPageSize})
        connect(list, &QComboBox::currentIndexChanged, list, [list](int index) {
            list->view()->selectionModel()->setCurrentIndex(list->model()->index(index, list->modelColumn()),
                                                            QItemSelectionModel::ClearAndSelect);
        });
    connect(btnConvert, &QPushButton::clicked, this, &formConvertToPDF::btnConvert_Click);
    connect(btnOpen, &QPushButton::clicked, this, &formConvertToPDF::btnOpen_Click);
    connect(btnSave, &QPushButton::clicked, this, &formConvertToPDF::btnSave_Click);
    connect(btnClose, &QPushButton::clicked, this, &formConvertToPDF::btnClose_Click);
}

void formConvertToPDF::Load(const QString& argumentText) {
    txtCreator->setText(QStringLiteral("%1 v%2.%3").arg(QString::fromLatin1(kProgramTitle)).arg(kVersionMajor).arg(kVersionMinor));
    setWindowTitle(txtCreator->text());

    cmbFont->addItems(kFontItems);
    cmbFontSize->addItems(kFontSizeItems);
    cmbRotation->addItems(kRotationItems);
    cmbPageSize->addItems(kPageSizeItems);
    cmbFont->setCurrentIndex(1);
    cmbFontSize->setCurrentIndex(1);
    cmbRotation->setCurrentIndex(0);
    cmbPageSize->setCurrentIndex(0);
    txtAuthor->setFocus();

    commandLineStep(argumentText);
}

void formConvertToPDF::showCentred() {
    if (const QScreen* where = screen()) {
        const QRect area = where->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

bool formConvertToPDF::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box == nullptr) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // Every way into a text box selects its whole text, so typing replaces it.
        box->selectAll();
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        // A box would take a dropped file as the text of its URL; files go to
        // the window, which chooses them as the input. Plain text still drops
        // into the box.
        auto* drag = static_cast<QDropEvent*>(event);
        if (!drag->mimeData()->hasUrls()) break;
        if (event->type() == QEvent::Drop)
            dropEvent(drag);
        else  // an enter is a move too
            dragMoveEvent(static_cast<QDragMoveEvent*>(drag));
        return true;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

QString formConvertToPDF::droppedFile(const QMimeData& data) {
    // One local file; a folder or a link elsewhere is nothing to convert.
    const QList<QUrl> urls = data.urls();
    if (urls.size() != 1) return {};
    const QString path = localPath(urls.front());
    return path.isEmpty() || QFileInfo(path).isDir() ? QString() : path;
}


void formConvertToPDF::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // A window manager may maximise a window that asks for one size all the
    // same; the window goes back to its own.
    const Qt::WindowStates stretched = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (event->type() == QEvent::WindowStateChange && (windowState() & stretched))
        QTimer::singleShot(0, this, [this, stretched] { setWindowState(windowState() & ~stretched); });
}

void formConvertToPDF::closeEvent(QCloseEvent* event) {
    // The window closes once the conversion under way is done (Esc asks to stop it).
    if (converting_) {
        closeAfterConversion_ = true;
        event->ignore();
        return;
    }
    unload();
    event->accept();
}

void formConvertToPDF::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void formConvertToPDF::dragMoveEvent(QDragMoveEvent* event) {
    if (droppedFile(*event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void formConvertToPDF::dropEvent(QDropEvent* event) {
    const QString path = droppedFile(*event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    takeInputFile(path);
    event->acceptProposedAction();
}

void formConvertToPDF::btnClose_Click() {
    unload();
}

void formConvertToPDF::unload() {
    if (unloaded_) return;
    unloaded_ = true;
    hide();
    emit windowUnloaded();
}

}  // namespace quorvel::ui
