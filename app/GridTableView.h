// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/DataSetModel.h"
#include "support/DesignScale.h"

#include <QIdentityProxyModel>
#include <QList>
#include <QStyledItemDelegate>
#include <QTableView>

// A column of a grid view as designed: which dataset field it shows and how.
struct GridColumn {
    QString name;    // component name, e.g. "cxGrid1DBTableView1Probename"; stored layouts use it
    QString field;   // the dataset field shown
    QString caption; // empty: the field's display label, as the model's header gives it
    bool visible = true;
    int width = 64;
    bool readOnly = false;
    bool multiLine = false;
    // Typical values, one a line; the designed width grows to show each whole (an ID, a date and
    // time in every month).
    QString sample = {};
};

// The header-data role under which a dataset model names the field of a column section.
constexpr int kFieldNameRole = DataSetModel::FieldNameRole;

// Gives a grid view's columns their own captions and read-only settings over a dataset model.
class GridColumnProxy : public QIdentityProxyModel {
    Q_OBJECT

public:
    explicit GridColumnProxy(QObject *parent = nullptr);

    void setColumns(const QList<GridColumn> *columns) { _columns = columns; }
    const GridColumn *columnOfSection(int section) const;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    const QList<GridColumn> *_columns = nullptr;
};

// The lines of `text` (line breaks kept, long lines wrapped at `width` pixels) that fit whole
// into `height` pixels, at least one, joined by line separators; when lines are left out, the
// last one shown ends in "…".
QString wholeLinesText(const QString &text, const QFont &font, int width, int height);

// The height in pixels of `text` wrapped at `width` pixels, at most `maxLines` lines of it.
int wrappedTextHeight(const QString &text, const QFont &font, int width, int maxLines);

// Shows a text over several lines (line breaks kept, long lines wrapped) as far as whole lines fit
// into the cell, the last one shown ending in "…" when more follow; the whole text as tool tip.
// Edits it in a multi-line editor, in which Enter starts a new line.
class MultiLineTextDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
};

// A table view over a dataset model with designed columns, a stored layout (order, width and
// visibility per column name) and a header menu to show and hide columns.
class GridTableView : public QTableView {
    Q_OBJECT

public:
    // A row grows with its notes up to this many lines.
    static constexpr int kMaxNoteLines = 5;
    // What the message says when a note's editor refuses more text (%1: the most it takes).
    QString noteTooLongText;

    explicit GridTableView(const QString &name, QWidget *parent = nullptr);

    void setColumns(QList<GridColumn> columns);
    const QList<GridColumn> &columns() const { return _columns; }
    void setColumnCaption(const QString &columnName, const QString &caption);
    // Typical values of the column, one a line (texts of the chosen language); a column that
    // showed its caption and values whole grows to show these whole too.
    void setColumnSample(const QString &columnName, const QString &sample);

    // Shows `model` through the view's columns; sections of fields no column names stay hidden.
    void setDataModel(QAbstractItemModel *model);
    QAbstractItemModel *dataModel() const;

    // The section of the named column, or -1 when the model has no such field.
    int sectionOf(const QString &columnName) const;
    bool isColumnVisible(const QString &columnName) const;
    void setColumnVisible(const QString &columnName, bool visible);
    int columnWidth(const QString &columnName) const;
    // Visual position among the view's columns, from 0.
    int columnPosition(const QString &columnName) const;

    // Back to the designed order, widths and visibility. Designed widths are scaled to the view's
    // font and never narrower than the column's caption and sample.
    void applyDesign();
    // The scale of designed pixel sizes under the view's font; stored layouts are in design units.
    DesignScale designScale() const;
    // The width that the column is designed with, on this screen.
    int designedWidth(const GridColumn &column) const;
    // The width that shows the section's caption (unless withCaption is false) and its column's
    // sample whole.
    int neededWidth(int section, bool withCaption = true) const;

    // The width in which the visible columns show their captions and typical values whole,
    // beside a row header for seven-digit numbers and a scroll bar.
    int widthShowingAllColumns() const;

    // Auto width: the visible columns share the view's width in proportion to their own widths;
    // a column the user widens takes the room from its right-hand neighbour.
    void setAutoWidth(bool autoWidth);
    bool autoWidth() const { return _autoWidth; }

    // Writes what is typed into an open cell editor to the model and closes the editor.
    void commitOpenEditor();
    // Closes an open cell editor, dropping what was typed into it.
    void discardOpenEditor();
    // Shown in the middle of the grid while an open dataset has no rows (a filter that matched
    // nothing); empty: nothing is shown.
    void setEmptyText(const QString &text);
    QString emptyText() const { return _emptyText; }
    // The text is on screen now.
    bool showsEmptyText() const;
    using QTableView::edit;

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // A cell or caption that is cut off shows its whole text as tool tip.
    bool viewportEvent(QEvent *event) override;
    // Paints again only the part of the changed cells that is on screen (Qt repaints the whole
    // viewport for any range of cells).
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void paintEvent(QPaintEvent *event) override;

public:
    // The layout stream: per column name its position, width and visibility.
    QByteArray storeLayout() const;
    // Restores a stream written by storeLayout. Names the view lacks are ignored; columns the
    // stream does not name keep their place. An unreadable stream raises Exception and leaves the
    // view unchanged.
    void restoreLayout(const QByteArray &stream);

private:
    void showHeaderMenu(const QPoint &position);
    void applyMultiLineColumns();
    void fitColumnsToWidth();
    // While the columns are as designed (no stored or dragged widths), they are narrowed as far
    // as their captions and values allow when the grid is narrower than their designed widths.
    void fitDesignToWidth();
    void fitToWidth();
    void takeRoomFromNeighbour(int section, int oldSize, int newSize);
    // Focuses the dataset's current row; `reveal` scrolls it into sight even when it was focused.
    void showCurrentRow(bool reveal);
    // Rows on screen with multi-line notes are as high as the lines of their notes (up to
    // kMaxNoteLines); done once the view settles after a change, scroll or resize.
    void scheduleRowHeights();
    void fitRowHeights();
    int findSection(const QString &field) const;
    void keepCaptionsWhole(Qt::Orientation orientation, int first, int last);
    // Header clicks sort: ascending, then descending, then the dataset's own order again.
    void sortByHeader(int section);
    // Keeps the rows in sight while a windowed dataset reads rows before its window or lets rows
    // at its top go, and reads the rows before the window when the view reaches its top.
    void followWindow(DataSetModel *source);
    void shiftRows(int delta);

    QList<GridColumn> _columns;
    GridColumnProxy *_proxy;
    QHash<QString, int> _hiddenWidths; // widths of hidden columns, which the header reports as 0
    QHash<int, int> _captionWidths;    // by section: the width its caption needed when last measured
    bool _autoWidth = false;
    bool _keepDesignInView = false;
    bool _fitting = false; // sizes are being set by the view itself
    bool _rowHeightsPending = false;
    int _sortSection = -1;
    QString _emptyText;
    Qt::SortOrder _sortOrder = Qt::AscendingOrder;
};
