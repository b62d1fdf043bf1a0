// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ChartWindow.h"

#include "reports/ui/ReportPreview.h"
#include "support/Exceptions.h"
#include "support/GeneralError.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The control chart's tab index in _pages. The constructor adds the histogram right after it, so
// that tab is kControlPage + 1.
constexpr int kControlPage = 0;

// A chart view with antialiasing and a floor of 480×300, so a small window still leaves the chart
// readable.
QChartView *chartView(QWidget *parent) {
    auto *view = new QChartView(parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(480, 300);
    return view;
}

// Shows `chart` in `view` and lets go of the one shown before.
void replaceChart(QChartView *view, QChart *chart) {
    // setChart releases the previous chart without deleting it, so it is deleted here. The first
    // call deletes the empty chart the view was made with.
    QChart *before = view->chart();
    view->setChart(chart);
    delete before;
}

} // namespace

// Builds the widgets and wires every action button through runGuarded. No result is read here: the
// views stay empty until showResult is first called.
ChartWindow::ChartWindow(std::function<ChartData(StatisticsResult)> source,
                         std::function<QString(const QString &key)> text,
                         const std::array<QString, kStatisticsResultCount> &captions, QWidget *parent)
    : QDialog(parent)
    , _source(std::move(source))
    , _text(std::move(text))
    , _captions(captions) {
    setObjectName(QStringLiteral("StatisticsChart"));
    setWindowFlag(Qt::Window);
    // Closing only hides the window, so the object and its chosen result live on after close.
    setAttribute(Qt::WA_DeleteOnClose, false);

    _resultChoice = new QComboBox(this);
    _resultChoice->setObjectName(QStringLiteral("resultChoice"));
    for (const QString &caption : _captions)
        _resultChoice->addItem(caption);
    // The list index is cast to StatisticsResult both in the activated handler and in result(), so
    // captions must follow the enum's order. The list opens at DryMatter.
    _resultChoice->setCurrentIndex(static_cast<int>(StatisticsResult::DryMatter));
    auto *resultLabel = new QLabel(this);
    resultLabel->setObjectName(QStringLiteral("resultLabel"));
    resultLabel->setBuddy(_resultChoice);
    _printButton = new QPushButton(this);
    _printButton->setObjectName(QStringLiteral("printButton"));
    _exportButton = new QPushButton(this);
    _exportButton->setObjectName(QStringLiteral("exportButton"));
    _closeButton = new QPushButton(this);
    _closeButton->setObjectName(QStringLiteral("closeButton"));
    // With autoDefault off, Enter never triggers Close by way of this button.
    _closeButton->setAutoDefault(false);

    _pages = new QTabWidget(this);
    _controlView = chartView(_pages);
    _controlView->setObjectName(QStringLiteral("controlChart"));
    _histogramView = chartView(_pages);
    _histogramView->setObjectName(QStringLiteral("histogram"));
    _pages->addTab(_controlView, QString());
    _pages->addTab(_histogramView, QString());

    auto *top = new QHBoxLayout;
    top->addWidget(resultLabel);
    top->addWidget(_resultChoice);
    top->addStretch(1);
    top->addWidget(_printButton);
    top->addWidget(_exportButton);
    top->addWidget(_closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(_pages, 1);

    // The default export chooser is a plain save dialog; tests replace this member to answer
    // without one.
    chooseExportFile = [this](const QString &filter) {
        return QFileDialog::getSaveFileName(this, QString(), QString(), filter);
    };
    // activated fires only when the user chooses an item. The setCurrentIndex call in showResult
    // does not raise it, so showResult is not entered a second time.
    connect(_resultChoice, &QComboBox::activated, this, [this](int index) {
        runGuarded([this, index] { showResult(static_cast<StatisticsResult>(index)); });
    });
    connect(_printButton, &QPushButton::clicked, this, [this] { runGuarded([this] { printShown(); }); });
    connect(_exportButton, &QPushButton::clicked, this, [this] { runGuarded([this] { exportShown(); }); });
    connect(_closeButton, &QPushButton::clicked, this, &QDialog::close);
    retranslate();
    resize(kChartImageSize);
}

void ChartWindow::retranslate() {
    setWindowTitle(_text(QStringLiteral("strCHART_WINDOW_TITLE")));
    findChild<QLabel *>(QStringLiteral("resultLabel"))->setText(_text(QStringLiteral("strCHART_RESULT")));
    _pages->setTabText(kControlPage, _text(QStringLiteral("strCHART_CONTROL_TAB")));
    _pages->setTabText(kControlPage + 1, _text(QStringLiteral("strCHART_HISTOGRAM_TAB")));
    _printButton->setText(_text(QStringLiteral("strCHART_PRINT")));
    _exportButton->setText(_text(QStringLiteral("strCHART_EXPORT")));
    _closeButton->setText(_text(QStringLiteral("strCHART_CLOSE")));
    // The charts carry texts too: drawn again from the values held.
    if (!_data.resultCaption.isEmpty()) {
        const ChartTexts texts = chartTexts(_text);
        replaceChart(_controlView, buildControlChart(_data, texts, locale()));
        replaceChart(_histogramView, buildHistogram(_data, texts, locale()));
    }
}

void ChartWindow::showResult(StatisticsResult result) {
    // Each call reads the values again from the source and stores the caption. The list is set
    // too, so a call from code keeps it in step with the charts.
    ChartData chartData = _source(result);
    chartData.resultCaption = _captions.at(static_cast<std::size_t>(result));
    _data = std::move(chartData);
    _resultChoice->setCurrentIndex(static_cast<int>(result));
    const ChartTexts texts = chartTexts(_text);
    replaceChart(_controlView, buildControlChart(_data, texts, locale()));
    replaceChart(_histogramView, buildHistogram(_data, texts, locale()));
}

StatisticsResult ChartWindow::result() const {
    return static_cast<StatisticsResult>(_resultChoice->currentIndex());
}

QChartView *ChartWindow::shownView() const {
    // Any tab other than the control page counts as the histogram.
    return _pages->currentIndex() == kControlPage ? _controlView : _histogramView;
}

void ChartWindow::printShown() {
    // Printing is in high resolution and landscape. Cancelling the dialog prints nothing. If
    // printing cannot start, an Exception is raised naming the printer.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(windowTitle());
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!printChart(shownView(), printer))
        throw Exception(_text(QStringLiteral("strCHART_WRITE_ERROR")).arg(printer.printerName()));
}

void ChartWindow::exportShown() {
    // An empty path means the user cancelled, so nothing is written.
    const QString path = chooseExportFile(qtFileFilter(_text(QStringLiteral("strCHART_FILE_FILTER"))));
    if (path.isEmpty())
        return;
    exportTo(path);
}

void ChartWindow::exportTo(const QString &path) {
    // The suffix is compared in lower case, so "chart.PDF" stays a PDF. "chart" becomes
    // "chart.png", and "chart.jpg" becomes "chart.jpg.png".
    QString target = path;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("pdf"))
        target += QStringLiteral(".png");
    if (!exportChart(shownView(), target, windowTitle()))
        throw Exception(_text(QStringLiteral("strCHART_WRITE_ERROR")).arg(QDir::toNativeSeparators(target)));
}
