// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/GridTableView.h"

#include "app/GridHeaderView.h"
#include "dialogs/NoteEdit.h"
#include "support/Exceptions.h"
#include "support/GeneralError.h"
#include "support/MessageService.h"
#include "support/NoteText.h"

#include <QAccessible>
#include <QApplication>
#include <QDataStream>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIODevice>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Every stored layout starts with this magic and version; restoreLayout throws on any other value,
// so a change to the stream's format needs a new version here.
constexpr quint32 kLayoutMagic = 0x51474C31; // "QGL1"
constexpr quint16 kLayoutVersion = 1;
// Bounds restoreLayout checks before it applies anything: at most this many stored columns, and
// widths in design units from 1 up to this value.
constexpr qint32 kMaxColumns = 1000;
constexpr qint32 kMaxWidth = 100000;

// One entry of a stored layout as read back: the column's name, its position among the view's own
// columns, its width in design units and whether it was hidden.
struct StoredColumn {
    QString name;
    qint32 position = 0;
    qint32 width = 0;
    bool hidden = false;
};

} // namespace

// ---- GridColumnProxy ----

GridColumnProxy::GridColumnProxy(QObject *parent)
    : QIdentityProxyModel(parent) {}

// Matches the source model's field name for the section (kFieldNameRole) against each column's
// field, case-insensitively, and returns the first match. It returns null when no column list or
// source model is set, or when nothing matches. The pointer points into the view's column list, so
// it is valid only until that list is replaced.
const GridColumn *GridColumnProxy::columnOfSection(int section) const {
    if (!_columns || !sourceModel())
        return nullptr;
    const QString field = sourceModel()->headerData(section, Qt::Horizontal, kFieldNameRole).toString();
    for (const GridColumn &column : *_columns) {
        if (column.field.compare(field, Qt::CaseInsensitive) == 0)
            return &column;
    }
    return nullptr;
}

// Only the horizontal display caption is replaced, and only by a non-empty caption; every other
// header value comes from the source unchanged.
QVariant GridColumnProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const GridColumn *column = columnOfSection(section);
        if (column && !column->caption.isEmpty())
            return column->caption;
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

// A section with no bound column loses editability just as a readOnly one does, so fields the
// design does not name can never be edited through this proxy.
Qt::ItemFlags GridColumnProxy::flags(const QModelIndex &index) const {
    Qt::ItemFlags result = QIdentityProxyModel::flags(index);
    const GridColumn *column = columnOfSection(index.column());
    if (!column || column->readOnly)
        result &= ~Qt::ItemIsEditable;
    return result;
}

namespace {

// Sizes set by the view itself (design, stored layout, showing and hiding) are no user's resize;
// the columns are fitted to the width once the arrangement is complete.
class ArrangingColumns {
public:
    // Sets the flag for the guard's lifetime. On destruction it restores the previous value and
    // runs done only if the flag was false before, so nested guards fit once, at the outermost.
    // Example: applyDesign holds a guard and calls setColumnVisible, which takes another; the
    // inner one sees _before true, so only applyDesign's guard calls fitToWidth.
    ArrangingColumns(bool &flag, std::function<void()> done)
        : _flag(flag)
        , _before(flag)
        , _done(std::move(done)) {
        _flag = true;
    }
    ~ArrangingColumns() {
        _flag = _before;
        if (!_before)
            _done();
    }
    // A copy would restore the flag and run the callback a second time.
    ArrangingColumns(const ArrangingColumns &) = delete;
    ArrangingColumns &operator=(const ArrangingColumns &) = delete;

private:
    bool &_flag;
    bool _before;
    std::function<void()> _done;
};

// A cell shows at most kMaxNoteLines lines of a note: only a head of it is ever laid out.
constexpr int kNoteHeadLines = GridTableView::kMaxNoteLines + 1;
// Caps the characters of a note that are laid out, so that a long note without line breaks still
// costs a bounded layout.
constexpr int kNoteHeadCharacters = 2000;

} // namespace

// ---- MultiLineTextDelegate ----

void MultiLineTextDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    // The base fills font, palette and state; the text, wrapping and alignment are then replaced
    // for a note.
    QStyledItemDelegate::initStyleOption(option, index);
    // The line breaks are shown as such, not as the symbols a one-line cell draws for them. A cell
    // shows a few lines at most, so only their head is laid out, however long the note.
    QString text = noteHead(index.data(Qt::DisplayRole).toString(), kNoteHeadLines, kNoteHeadCharacters);
    // CRLF is reduced to LF first, so a Windows line ending gives one separator rather than two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\n'), QChar::LineSeparator);
    option->text = text;
    option->features |= QStyleOptionViewItem::WrapText;
    option->displayAlignment = Qt::AlignLeft | Qt::AlignTop;
    option->textElideMode = Qt::ElideNone;
}

// Lays the text out wrapped at width and sums the heights of at most maxLines lines, rounded up.
// Example: three lines of 15.5 pixels give 46.5, returned as 47.
int wrappedTextHeight(const QString &text, const QFont &font, int width, int maxLines) {
    QTextLayout layout(text, font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    qreal height = 0;
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && lines < maxLines;
         line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
        ++lines;
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(height));
}

// Returns the lines of the wrapped text that fit whole into width × height, joined by line
// separators. The first line is kept even when it is taller than height. When lines are left out,
// the last kept line ends in an ellipsis.
QString wholeLinesText(const QString &text, const QFont &font, int width, int height) {
    QTextLayout layout(text, font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    const QFontMetricsF metrics(font);
    QStringList lines;
    qreal y = 0;
    bool more = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The check on an empty list makes sure at least one line is shown, however low the cell.
        if (y + line.height() > height && !lines.isEmpty()) {
            more = true;
            break;
        }
        y += line.height();
        QString part = text.mid(line.textStart(), line.textLength());
        // Strips the break and spaces the layout leaves at a line's end, so joining does not
        // double the break and the ellipsis follows the last word directly.
        while (part.endsWith(QChar::LineSeparator) || part.endsWith(QLatin1Char(' ')))
            part.chop(1);
        lines << part;
    }
    layout.endLayout();
    if (more) {
        // The last line shown says that the text goes on.
        const QString last = lines.takeLast() + QChar(0x2026);
        // The ellipsis is appended whole where it fits; otherwise the line is elided at its right
        // to the width.
        lines << (metrics.horizontalAdvance(last) <= width ? last
                                                           : metrics.elidedText(last, Qt::ElideRight, width));
    }
    return lines.join(QChar::LineSeparator);
}

// Breaks the text into whole lines itself and then switches wrapping off, so the style draws
// exactly those lines and cannot wrap them again into a line cut at the bottom.
void MultiLineTextDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const {
    QStyleOptionViewItem shown(option);
    initStyleOption(&shown, index);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &shown, widget);
    // Same margin as fitRowHeights and neededWidth use, taken off both sides of the text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    // Only lines that fit whole are drawn; none is cut through the middle at the cell's bottom.
    shown.text = wholeLinesText(shown.text, shown.font, std::max(1, textRect.width() - 2 * margin),
                                std::max(1, textRect.height()));
    // The text now holds its own line separators; leaving WrapText on would let the style rewrap
    // it.
    shown.features &= ~QStyleOptionViewItem::WrapText;
    style->drawControl(QStyle::CE_ItemViewItem, &shown, painter, widget);
}

// Every cell of a multi-line column is edited in a NoteEdit; option and index play no part. The
// QPointer lets the refusal handler see whether the view still exists, since the editor may
// outlive it; the warning's text comes from the view's noteTooLongText with kMaxNoteCharacters
// filled in.
QWidget *MultiLineTextDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const {
    Q_UNUSED(option)
    Q_UNUSED(index)
    auto *editor = new NoteEdit(parent);
    editor->setTabChangesFocus(true);
    editor->setFrameShape(QFrame::NoFrame);
    const QPointer<GridTableView> view = qobject_cast<GridTableView *>(this->parent());
    connect(editor, &NoteEdit::refused, editor, [view] {
        if (view)
            messageService().showWarning(view->noteTooLongText.arg(kMaxNoteCharacters));
    });
    return editor;
}

void MultiLineTextDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    if (auto *note = qobject_cast<NoteEdit *>(editor)) {
        // A note longer than an editor takes is shown read-only and never written back.
        note->showNote(index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void MultiLineTextDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                         const QModelIndex &index) const {
    // A note too long for the editor is never written back, so committing a read-only note cannot
    // shorten it in the model.
    if (auto *note = qobject_cast<NoteEdit *>(editor)) {
        if (!note->noteTooLong())
            model->setData(index, note->toPlainText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

// The tool tip shows a head of the note of up to 40 lines or 4000 characters; an empty note falls
// back to the base behaviour.
bool MultiLineTextDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                      const QStyleOptionViewItem &option, const QModelIndex &index) {
    if (event->type() == QEvent::ToolTip) {
        const QString text = noteHead(index.data(Qt::DisplayRole).toString(), 40, 4000);
        if (!text.isEmpty()) {
            QToolTip::showText(event->globalPos(), text, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- GridTableView ----

GridTableView::GridTableView(const QString &name, QWidget *parent)
    : QTableView(parent)
    , _proxy(new GridColumnProxy(this)) {
    // The object name also names the view in restoreLayout's error message.
    setObjectName(name);
    // The proxy keeps a pointer to the view's own column list, so setColumns needs no rewiring.
    _proxy->setColumns(&_columns);
    setHorizontalHeader(new GridHeaderView(this));
    horizontalHeader()->setSectionsMovable(true);
    // Designed widths go down to 20 pixels ("Nr."); the style's minimum would widen them.
    horizontalHeader()->setMinimumSectionSize(16);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    // Captions that do not fit are cut at their end with an ellipsis, not on both sides.
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setTextElideMode(Qt::ElideRight);
    // Lets eventFilter answer tool tip events on the captions.
    horizontalHeader()->viewport()->installEventFilter(this);
    // Captions keep their font whatever row is selected, so they keep fitting.
    horizontalHeader()->setHighlightSections(false);
    setTextElideMode(Qt::ElideRight);
    // Only notes take more than one line; other texts in a taller row end in an ellipsis.
    setWordWrap(false);
    connect(horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            &GridTableView::showHeaderMenu);
    // Both slots hang on sectionResized and Qt calls them in connection order: the neighbour is
    // adjusted before row heights are scheduled.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &GridTableView::takeRoomFromNeighbour);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &GridTableView::scheduleRowHeights);
    // Scrolling changes which rows are on screen, and only those are measured.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &GridTableView::scheduleRowHeights);
    connect(_proxy, &QAbstractItemModel::modelReset, this, &GridTableView::scheduleRowHeights);
    connect(_proxy, &QAbstractItemModel::rowsInserted, this, &GridTableView::scheduleRowHeights);
    connect(_proxy, &QAbstractItemModel::layoutChanged, this, &GridTableView::scheduleRowHeights);
    // Row heights follow the notes only: the timer's columns change every second.
    connect(_proxy, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // A change touching no visible multi-line section leaves row heights alone; the
                // first multi-line section inside the range schedules one refit.
                for (const GridColumn &column : std::as_const(_columns)) {
                    const int section = sectionOf(column.name);
                    if (column.multiLine && section >= topLeft.column() && section <= bottomRight.column()) {
                        scheduleRowHeights();
                        return;
                    }
                }
            });
    // Header changes go through keepCaptionsWhole, so a new caption can widen its column.
    connect(_proxy, &QAbstractItemModel::headerDataChanged, this, &GridTableView::keepCaptionsWhole);
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &GridTableView::sortByHeader);
}

// Instead of the base update, only the on-screen part of the changed range is repainted, column by
// column. Single cells, invalid or off-screen ranges, open editors and active accessibility keep
// the base behaviour.
void GridTableView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                const QList<int> &roles) {
    // An open editor takes the new value, and assistive tools hear of the change, as Qt does it.
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft == bottomRight || !isVisible() ||
        state() == QAbstractItemView::EditingState || QAccessible::isActive()) {
        QTableView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    const int top = rowAt(0);
    if (top < 0)
        return; // no row on screen
    // Below the last row rowAt gives -1; the model's last row then ends the range.
    int bottom = rowAt(viewport()->height() - 1);
    if (bottom < 0)
        bottom = model()->rowCount(rootIndex()) - 1;
    const int first = std::max(topLeft.row(), top);
    const int last = std::min(bottomRight.row(), bottom);
    if (first > last)
        return;
    const int y = rowViewportPosition(first);
    // Spans from the top of the first row to the bottom of the last, so both are repainted whole.
    const int height = rowViewportPosition(last) + rowHeight(last) - y;
    for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
        if (horizontalHeader()->isSectionHidden(column))
            continue;
        // The base class's int overload, not this class's name overload.
        const QRect cells(columnViewportPosition(column), y, QTableView::columnWidth(column), height);
        if (cells.intersects(viewport()->rect()))
            viewport()->update(cells);
    }
}

// Many signals in one pass of the event loop result in one fitRowHeights through a zero timer;
// fitRowHeights clears the flag first, so later changes schedule again.
void GridTableView::scheduleRowHeights() {
    if (_rowHeightsPending)
        return;
    _rowHeightsPending = true;
    QTimer::singleShot(0, this, &GridTableView::fitRowHeights);
}

// Gives each row on screen the height of its tallest wrapped note among the visible multi-line
// columns, capped at kMaxNoteLines, plus padding, but no less than one line. Rows are measured
// from the top one on screen until their heights fill the viewport.
void GridTableView::fitRowHeights() {
    _rowHeightsPending = false;
    QList<int> notes;
    for (const GridColumn &column : std::as_const(_columns)) {
        const int section = sectionOf(column.name);
        if (column.multiLine && section >= 0 && !horizontalHeader()->isSectionHidden(section))
            notes << section;
    }
    if (notes.isEmpty() || !model() || !isVisible())
        return;
    // Only the rows on screen are measured: an archive may hold a million rows.
    QHeaderView *rows = verticalHeader();
    const int oneLine = rows->defaultSectionSize();
    // Padding is what a one-line row adds around the font's line height; taller rows keep the same
    // padding.
    const int padding = std::max(0, oneLine - fontMetrics().height());
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int bottom = viewport()->height();
    int row = rowAt(0);
    if (row < 0)
        return;
    for (int y = 0; row < model()->rowCount() && y < bottom; ++row) {
        int textHeight = 0;
        for (const int section : std::as_const(notes)) {
            const QString text =
                noteHead(model()->index(row, section).data().toString(), kNoteHeadLines, kNoteHeadCharacters);
            // Width less the margin on both sides and 2 pixels, as neededWidth allows for grid
            // line and rounding.
            const int width = std::max(1, QTableView::columnWidth(section) - 2 * margin - 2);
            // The usual short note needs no layout: one line (the row timer repaints every second).
            if (text.isEmpty() ||
                (!text.contains(QLatin1Char('\n')) && fontMetrics().horizontalAdvance(text) <= width))
                continue;
            QString lines = text;
            // Same conversion as the delegate, so the measured layout matches the drawn one.
            lines.replace(QLatin1String("\r\n"), QLatin1String("\n"))
                .replace(QLatin1Char('\n'), QChar::LineSeparator);
            textHeight = std::max(textHeight, wrappedTextHeight(lines, font(), width, kMaxNoteLines));
        }
        // Example: default section 24 and font height 16 give padding 8; a note wrapped to three
        // 16-pixel lines gives 48 + 8 = 56.
        const int height = std::max(oneLine, textHeight + padding);
        // Resizing only on change avoids a relayout of rows whose height is already right.
        if (rows->sectionSize(row) != height)
            rows->resizeSection(row, height);
        // y counts the heights assigned so far, ending the loop once the rows reach the viewport's
        // bottom.
        y += height;
    }
}

// Without a model, applyDesign returns at once, and setDataModel applies the design later.
void GridTableView::setColumns(QList<GridColumn> columns) {
    _columns = std::move(columns);
    applyDesign();
}

// Every column with this name takes the caption; the proxy's headerDataChanged then lets
// keepCaptionsWhole widen the column.
void GridTableView::setColumnCaption(const QString &columnName, const QString &caption) {
    for (GridColumn &column : _columns) {
        if (column.name == columnName) {
            const int section = sectionOf(columnName);
            column.caption = caption;
            if (section >= 0)
                emit _proxy->headerDataChanged(Qt::Horizontal, section, section);
        }
    }
}

// The sample holds typical values separated by line breaks; neededWidth measures each of them.
void GridTableView::setColumnSample(const QString &columnName, const QString &sample) {
    for (GridColumn &column : _columns)
        if (column.name == columnName)
            column.sample = sample;
    const int section = sectionOf(columnName);
    if (section >= 0)
        keepCaptionsWhole(Qt::Horizontal, section, section);
}

// _captionWidths remembers the width each section last needed. A section is widened only if it was
// at least that wide, so it showed the caption whole, and is now narrower than the new need.
// Example: needed 80 before, section 90, needed 110 now: it grows to 110; a section the user
// narrowed to 60 stays at 60.
void GridTableView::keepCaptionsWhole(Qt::Orientation orientation, int first, int last) {
    if (orientation != Qt::Horizontal)
        return;
    // A column that showed its caption whole keeps doing so when the caption changes (another
    // language, from the window's texts or the dataset's labels); one the user made narrower
    // stays as it is.
    QHeaderView *header = horizontalHeader();
    for (int section = std::max(0, first); section <= last && section < header->count(); ++section) {
        const int needed = neededWidth(section);
        // A section seen for the first time only records its width, since before equals needed.
        const int before = _captionWidths.value(section, needed);
        _captionWidths[section] = needed;
        if (header->isSectionHidden(section) || header->sectionSize(section) < before ||
            header->sectionSize(section) >= needed)
            continue;
        // Each widened section fits the grid once its guard ends, unless a guard is already held
        // around this call.
        const ArrangingColumns arranging(_fitting, [this] { fitToWidth(); });
        header->resizeSection(section, needed);
    }
}

// The order matters: applyDesign returns unless model() is the proxy, and the delegates need
// sections the design has found.
void GridTableView::setDataModel(QAbstractItemModel *model) {
    _proxy->setSourceModel(model);
    setModel(_proxy);
    applyDesign();
    applyMultiLineColumns();
    // A dataset's current row and the view's focused row are the same row.
    if (auto *source = qobject_cast<DataSetModel *>(model)) {
        connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [source](const QModelIndex &current) {
                    if (current.isValid() && current.row() != source->currentRow())
                        source->setCurrentRow(current.row());
                });
        connect(source, &DataSetModel::currentRowChanged, this, [this] { showCurrentRow(false); });
        // After a jump ("Last", a search, a new order) the focused row is brought into sight.
        connect(source, &QAbstractItemModel::modelReset, this, [this] { showCurrentRow(true); });
        followWindow(source);
        showCurrentRow(false);
    }
}

// Moves the focus to the dataset's current row, keeping its column, or taking the leftmost visual
// column when nothing has focus. A change of row always scrolls to it; otherwise only reveal does.
void GridTableView::showCurrentRow(bool reveal) {
    const auto *source = qobject_cast<DataSetModel *>(dataModel());
    if (!source)
        return;
    const int row = source->currentRow();
    if (row < 0 || row >= _proxy->rowCount())
        return;
    if (currentIndex().row() != row) {
        const int column =
            currentIndex().isValid() ? currentIndex().column() : horizontalHeader()->logicalIndex(0);
        setCurrentIndex(_proxy->index(row, column));
        reveal = true;
    }
    // The scroll range follows the rows only once the view lays them out; it is laid out first,
    // so the row really comes into sight.
    if (reveal && isVisible()) {
        updateGeometries();
        scrollTo(currentIndex());
    }
}

QAbstractItemModel *GridTableView::dataModel() const {
    return _proxy->sourceModel();
}

// Returns the first source section whose field name matches case-insensitively, or -1. The proxy
// is an identity proxy, so the number serves as the view's section too.
int GridTableView::findSection(const QString &field) const {
    const QAbstractItemModel *source = _proxy->sourceModel();
    if (!source)
        return -1;
    for (int section = 0; section < source->columnCount(); ++section) {
        if (source->headerData(section, Qt::Horizontal, kFieldNameRole)
                .toString()
                .compare(field, Qt::CaseInsensitive) == 0)
            return section;
    }
    return -1;
}

// Looks the name up exactly, case-sensitively, and then its field; -1 when either is unknown.
int GridTableView::sectionOf(const QString &columnName) const {
    for (const GridColumn &column : _columns) {
        if (column.name == columnName)
            return findSection(column.field);
    }
    return -1;
}

bool GridTableView::isColumnVisible(const QString &columnName) const {
    const int section = sectionOf(columnName);
    return section >= 0 && !horizontalHeader()->isSectionHidden(section);
}

// Does nothing for an unknown column or one already in the asked state. The width at hiding is
// kept by name, so showing restores it; a column never hidden comes back at the default section
// size.
void GridTableView::setColumnVisible(const QString &columnName, bool visible) {
    const int section = sectionOf(columnName);
    if (section < 0 || visible == !horizontalHeader()->isSectionHidden(section))
        return;
    const ArrangingColumns arranging(_fitting, [this] { fitToWidth(); });
    QHeaderView *header = horizontalHeader();
    if (visible) {
        header->showSection(section);
        header->resizeSection(section, _hiddenWidths.value(columnName, header->defaultSectionSize()));
    } else {
        _hiddenWidths.insert(columnName, header->sectionSize(section));
        header->hideSection(section);
    }
}

// A hidden column reports its remembered width, so a stored layout keeps it.
int GridTableView::columnWidth(const QString &columnName) const {
    const int section = sectionOf(columnName);
    if (section < 0)
        return 0;
    if (horizontalHeader()->isSectionHidden(section))
        return _hiddenWidths.value(columnName, horizontalHeader()->defaultSectionSize());
    return horizontalHeader()->sectionSize(section);
}

// Example: bound columns at visual 0, 3 and 5, with unnamed fields between them; the one at 5 gets
// position 2.
int GridTableView::columnPosition(const QString &columnName) const {
    const int section = sectionOf(columnName);
    if (section < 0)
        return -1;
    // Count only the view's own columns before it, not hidden sections of unnamed fields.
    const int visual = horizontalHeader()->visualIndex(section);
    int position = 0;
    for (const GridColumn &column : _columns) {
        const int other = findSection(column.field);
        if (other >= 0 && other != section && horizontalHeader()->visualIndex(other) < visual)
            ++position;
    }
    return position;
}

// Each multi-line column gets its own delegate with the view as parent, which createEditor relies
// on to find the view.
void GridTableView::applyMultiLineColumns() {
    for (const GridColumn &column : std::as_const(_columns)) {
        const int section = sectionOf(column.name);
        if (column.multiLine && section >= 0)
            setItemDelegateForColumn(section, new MultiLineTextDelegate(this));
    }
}

// Writes the current cell's editor into the model and closes it; an editor on another cell is not
// touched.
void GridTableView::commitOpenEditor() {
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget *editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Closes the current cell's editor without writing its value back.
void GridTableView::discardOpenEditor() {
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget *editor = indexWidget(currentIndex()))
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void GridTableView::setEmptyText(const QString &text) {
    _emptyText = text;
    viewport()->update();
}

// The placeholder shows only for an open DataSetModel with no rows and only when a text is set.
bool GridTableView::showsEmptyText() const {
    const auto *source = qobject_cast<const DataSetModel *>(dataModel());
    return !_emptyText.isEmpty() && source && source->isOpen() && source->rowCount() == 0;
}

void GridTableView::paintEvent(QPaintEvent *event) {
    QTableView::paintEvent(event);
    if (!showsEmptyText())
        return;
    QPainter painter(viewport());
    // Drawn over the painted table, 8 pixels in from the viewport's edges, centred and wrapped.
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                     _emptyText);
}

// A stretched last section would work against the fitting, so auto width turns stretching off;
// turning auto width off leaves it off.
void GridTableView::setAutoWidth(bool autoWidth) {
    _autoWidth = autoWidth;
    if (_autoWidth)
        horizontalHeader()->setStretchLastSection(false);
    fitColumnsToWidth();
}

// The design is fitted first; in auto width mode it returns at once and the auto fit takes over.
void GridTableView::resizeEvent(QResizeEvent *event) {
    QTableView::resizeEvent(event);
    fitDesignToWidth();
    fitColumnsToWidth();
    scheduleRowHeights();
}

void GridTableView::showEvent(QShowEvent *event) {
    QTableView::showEvent(event);
    fitDesignToWidth();
    fitColumnsToWidth();
    scheduleRowHeights();
}

// In auto width mode makes the visible sections, in visual order, add up to the viewport's width.
// _fitting is held while resizing, so takeRoomFromNeighbour and nested calls ignore these resizes.
void GridTableView::fitColumnsToWidth() {
    // A hidden view has no width of its own yet; fitting it would squeeze every column.
    if (!_autoWidth || _fitting || !isVisible())
        return;
    QHeaderView *header = horizontalHeader();
    const int available = viewport()->width();
    QList<int> visible;
    qint64 total = 0;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        if (!header->isSectionHidden(section)) {
            visible << section;
            total += header->sectionSize(section);
        }
    }
    if (available <= 0 || visible.isEmpty() || total <= 0 || total == available)
        return;
    // Narrowing takes the room from what columns have beyond their caption and typical values;
    // widening is shared in proportion to the widths. Where the grid is too narrow even for those,
    // the columns keep them whole and the grid scrolls: a cut value or caption is worse than a
    // scroll bar.
    QList<int> floors;
    qint64 floorTotal = 0;
    for (const int section : std::as_const(visible)) {
        // Floors apply only when narrowing; when widening every floor is 0 and the room is shared
        // purely in proportion.
        const int floor =
            total > available ? std::min(header->sectionSize(section), neededWidth(section)) : 0;
        floors << floor;
        floorTotal += floor;
    }
    // The grid cannot take even the floors: each column gets its floor and the grid scrolls.
    if (floorTotal >= available) {
        _fitting = true;
        for (int i = 0; i < visible.size(); ++i)
            header->resizeSection(visible[i], floors[i]);
        _fitting = false;
        return;
    }
    _fitting = true;
    const int minimum = header->minimumSectionSize();
    int used = 0;
    for (int i = 0; i < visible.size(); ++i) {
        const int section = visible[i];
        // Each column gets its floor plus its part of the room above the floors; the last gets
        // whatever is left, so rounding cannot change the sum. Example: available 300, two columns
        // of 200 with floors 100 and 50: the first gets 100 + 100 × 150 / 250 = 160, the last 140.
        const int rest = available - used;
        const double share = static_cast<double>(header->sectionSize(section) - floors[i]) *
                             static_cast<double>(available - floorTotal) /
                             static_cast<double>(total - floorTotal);
        const int size = i + 1 == visible.size() ? rest : floors[i] + static_cast<int>(qRound64(share));
        // The minimum clamp can exceed the computed size; used counts the real size, so the last
        // column absorbs it.
        header->resizeSection(section, std::max(minimum, size));
        used += header->sectionSize(section);
    }
    _fitting = false;
}

void GridTableView::fitToWidth() {
    fitDesignToWidth();
    fitColumnsToWidth();
}

// Outside auto width, while the design is kept, columns get their designed widths when the grid is
// wide enough. Otherwise they give up the excess in proportion to what each has above its floor.
// The excess is capped at the total slack, so no column falls below its floor; the grid scrolls
// instead.
void GridTableView::fitDesignToWidth() {
    if (!_keepDesignInView || _autoWidth || _fitting || !isVisible() || !_proxy->sourceModel())
        return;
    QHeaderView *header = horizontalHeader();
    QList<int> sections;
    QList<int> designed;
    QList<int> floors;
    qint64 total = 0;
    qint64 slack = 0;
    for (const GridColumn &column : std::as_const(_columns)) {
        const int section = findSection(column.field);
        if (section < 0 || header->isSectionHidden(section))
            continue;
        sections << section;
        designed << designedWidth(column);
        floors << std::min(designed.last(), neededWidth(section));
        total += designed.last();
        slack += designed.last() - floors.last();
    }
    // As designed where the grid is wide enough; else the columns give up what they have beyond
    // their caption (on two lines) and typical values, in proportion, so that every column is on
    // screen at the window's designed size in every language.
    const qint64 excess = std::min<qint64>(std::max<qint64>(0, total - viewport()->width()), slack);
    _fitting = true;
    qint64 givenUp = 0;
    for (int i = 0; i < sections.size(); ++i) {
        // Shares round up, and each is capped at what is still to give, so together they give up
        // exactly the excess. Example: excess 30 over slacks 60 and 40 gives 18 and 12.
        const qint64 share =
            slack > 0 ? (static_cast<qint64>(designed[i] - floors[i]) * excess + slack - 1) / slack : 0;
        const int width = designed[i] - static_cast<int>(std::min(share, excess - givenUp));
        givenUp += designed[i] - width;
        header->resizeSection(sections[i], width);
    }
    _fitting = false;
}

// A resize outside arranging that neither hides nor shows a section is the user's and ends the
// design fitting. In auto width mode the next visible section to the right takes up the change,
// then the whole grid is refitted.
void GridTableView::takeRoomFromNeighbour(int section, int oldSize, int newSize) {
    // A width the user set is the user's: the design no longer adapts to the grid.
    if (!_fitting && oldSize != 0 && newSize != 0)
        _keepDesignInView = false;
    if (!_autoWidth || _fitting || oldSize == 0 || newSize == 0)
        return;
    QHeaderView *header = horizontalHeader();
    for (int visual = header->visualIndex(section) + 1; visual < header->count(); ++visual) {
        const int neighbour = header->logicalIndex(visual);
        if (header->isSectionHidden(neighbour))
            continue;
        _fitting = true;
        header->resizeSection(neighbour, std::max(header->minimumSectionSize(),
                                                  header->sectionSize(neighbour) - (newSize - oldSize)));
        _fitting = false;
        break;
    }
    fitColumnsToWidth();
}

// Edit mode begins only when the base view has opened an editor.
bool GridTableView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) {
    if (!QTableView::edit(index, trigger, event))
        return false;
    // An open cell editor puts its row into edit mode, so the row can be posted or cancelled
    // while the editor is still open.
    if (auto *source = qobject_cast<DataSetModel *>(dataModel()))
        source->editRow(index.row());
    return true;
}

// Hides every source section, then shows the bound columns in design order at the next visual
// slots with their designed widths, recording the caption widths. Columns designed invisible are
// hidden through setColumnVisible, so their widths are remembered. Remembered widths are cleared
// and the design is kept in view again.
void GridTableView::applyDesign() {
    QAbstractItemModel *source = _proxy->sourceModel();
    if (!source || model() != _proxy)
        return;
    const ArrangingColumns arranging(_fitting, [this] { fitToWidth(); });
    QHeaderView *header = horizontalHeader();
    _hiddenWidths.clear();
    _keepDesignInView = true;
    for (int section = 0; section < source->columnCount(); ++section)
        header->setSectionHidden(section, true);
    int visual = 0;
    for (const GridColumn &column : std::as_const(_columns)) {
        const int section = findSection(column.field);
        if (section < 0)
            continue;
        header->moveSection(header->visualIndex(section), visual++);
        header->setSectionHidden(section, false);
        header->resizeSection(section, designedWidth(column));
        _captionWidths[section] = neededWidth(section);
        if (!column.visible)
            setColumnVisible(column.name, false);
    }
}

DesignScale GridTableView::designScale() const {
    return DesignScale::of(this);
}

// The design width scaled to the screen, never narrower than the caption and samples need.
int GridTableView::designedWidth(const GridColumn &column) const {
    const int section = findSection(column.field);
    return std::max(designScale().toScreenX(column.width), section >= 0 ? neededWidth(section) : 0);
}

// With withCaption false only the samples are measured; with no sample that gives 0.
int GridTableView::neededWidth(int section, bool withCaption) const {
    // The header's own measure of its caption, with margins (and room for a sort arrow).
    int width = withCaption ? horizontalHeader()->sectionSizeHint(section) : 0;
    const GridColumn *column = _proxy->columnOfSection(section);
    if (column && !column->sample.isEmpty()) {
        const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
        for (const QString &sample : column->sample.split(QLatin1Char('\n')))
            // One pixel for the grid line, one for the text's width, which is rounded here.
            width = std::max(width, fontMetrics().horizontalAdvance(sample) + 2 * margin + 2);
    }
    return width;
}

// The width the window needs for every visible column to show its caption and samples: their
// needed widths, a row header wide enough for seven digits, a scroll bar and both frames.
int GridTableView::widthShowingAllColumns() const {
    int width = 0;
    const QHeaderView *header = horizontalHeader();
    for (int section = 0; section < header->count(); ++section)
        if (!header->isSectionHidden(section))
            width += neededWidth(section);
    const QHeaderView *rows = verticalHeader();
    const int rowNumbers =
        rows->isHidden() ? 0
                         : rows->fontMetrics().horizontalAdvance(QStringLiteral("8888888")) +
                               2 * rows->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, rows) + 2;
    return width + rowNumbers + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) +
           2 * frameWidth();
}

// A single-line cell gets its full text as a tool tip only when the text is wider than the cell;
// the event is consumed either way, so the base shows nothing else. Multi-line cells pass on to
// their delegate's helpEvent.
bool GridTableView::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const GridColumn *column = index.isValid() ? _proxy->columnOfSection(index.column()) : nullptr;
        // Multi-line cells have their own tool tip.
        if (index.isValid() && !(column && column->multiLine)) {
            const QString text = index.data(Qt::DisplayRole).toString();
            const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
            if (!text.isEmpty() &&
                fontMetrics().horizontalAdvance(text) > visualRect(index).width() - 2 * margin) {
                QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
            } else {
                QToolTip::hideText();
            }
            return true;
        }
    }
    return QTableView::viewportEvent(event);
}

// A caption narrower than its size hint is cut off and gets a tool tip; the event on a section is
// consumed either way.
bool GridTableView::eventFilter(QObject *watched, QEvent *event) {
    QHeaderView *header = horizontalHeader();
    if (watched == header->viewport() && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int section = header->logicalIndexAt(help->pos());
        if (section >= 0) {
            const QString caption = model()->headerData(section, Qt::Horizontal).toString();
            // A caption narrower than its header is shown whole, one cut off gets a tool tip.
            if (header->sectionSize(section) < header->sectionSizeHint(section))
                QToolTip::showText(help->globalPos(), caption, header->viewport());
            else
                QToolTip::hideText();
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

// Writes the magic, version and count, then for each bound column its UTF-8 name, position, width
// in design units and hidden flag, in the order restoreLayout reads them. The stream version is
// fixed, so the encoding does not depend on the running Qt.
QByteArray GridTableView::storeLayout() const {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    // Only columns bound to a field have a layout; the others are left out rather than stored
    // as hidden with no width.
    QList<const GridColumn *> bound;
    for (const GridColumn &column : _columns) {
        if (sectionOf(column.name) >= 0)
            bound.append(&column);
    }
    // Widths in design units: the layout fits under another font or on another screen.
    const DesignScale scale = designScale();
    out << kLayoutMagic << kLayoutVersion << static_cast<qint32>(bound.size());
    for (const GridColumn *column : std::as_const(bound)) {
        // At least 1, since restoreLayout rejects widths of 0 or less.
        out << column->name.toUtf8() << static_cast<qint32>(columnPosition(column->name))
            << static_cast<qint32>(std::max(1, scale.toDesignX(columnWidth(column->name))))
            << !isColumnVisible(column->name);
    }
    return bytes;
}

// Reads and checks the whole stream before changing anything, and throws Exception naming the view
// on a bad header, a bad entry or trailing bytes. Only then are the entries applied, in order of
// position; names the view no longer has are skipped.
void GridTableView::restoreLayout(const QByteArray &stream) {
    QDataStream in(stream);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint16 version = 0;
    qint32 count = 0;
    in >> magic >> version >> count;
    const auto unreadable = [this] {
        return Exception(
            QStringLiteral("Das gespeicherte Spaltenlayout von %1 ist unlesbar.").arg(objectName()));
    };
    if (in.status() != QDataStream::Ok || magic != kLayoutMagic || version != kLayoutVersion || count < 0 ||
        count > kMaxColumns)
        throw unreadable();
    QList<StoredColumn> stored;
    for (qint32 i = 0; i < count; ++i) {
        StoredColumn column;
        QByteArray name;
        in >> name >> column.position >> column.width >> column.hidden;
        if (in.status() != QDataStream::Ok || column.position < 0 || column.width <= 0 ||
            column.width > kMaxWidth)
            throw unreadable();
        column.name = QString::fromUtf8(name);
        stored.append(column);
    }
    if (!in.atEnd())
        throw unreadable();

    // The stream is sound: apply it. Its widths are the user's, kept as they were.
    _keepDesignInView = false;
    const ArrangingColumns arranging(_fitting, [this] { fitToWidth(); });
    // Placing entries in ascending position, one after another, builds the order from the left;
    // the stable sort keeps equal positions in stream order.
    std::stable_sort(stored.begin(), stored.end(),
                     [](const StoredColumn &a, const StoredColumn &b) { return a.position < b.position; });
    QHeaderView *header = horizontalHeader();
    const DesignScale scale = designScale();
    for (const StoredColumn &column : std::as_const(stored)) {
        const int section = sectionOf(column.name);
        if (section < 0)
            continue;
        // Positions count the view's columns, which the header leads with.
        header->moveSection(header->visualIndex(section),
                            std::min<int>(column.position, header->count() - 1));
        // Showing first lets the resize set the section's width, so hiding afterwards remembers
        // the restored width.
        setColumnVisible(column.name, true);
        header->resizeSection(section, scale.toScreenX(column.width));
        if (column.hidden)
            setColumnVisible(column.name, false);
    }
}

// Lists every bound column under its displayed caption with a check for its visibility; toggling
// one shows or hides it. exec blocks until the menu closes, and the actions go with the menu.
void GridTableView::showHeaderMenu(const QPoint &position) {
    QMenu menu(this);
    for (const GridColumn &column : std::as_const(_columns)) {
        if (sectionOf(column.name) < 0)
            continue;
        QAction *action =
            menu.addAction(model()->headerData(sectionOf(column.name), Qt::Horizontal).toString());
        action->setCheckable(true);
        action->setChecked(isColumnVisible(column.name));
        const QString name = column.name;
        connect(action, &QAction::toggled, this, [this, name](bool on) { setColumnVisible(name, on); });
    }
    menu.exec(horizontalHeader()->mapToGlobal(position));
}
