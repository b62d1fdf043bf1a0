// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class ReportDocument;

// One page of a report, drawn at a zoom factor (1.0 = 100 %, real size on the screen).
class ReportPageView : public QWidget {
    Q_OBJECT

public:
    explicit ReportPageView(QWidget *parent = nullptr);

    void setDocument(const ReportDocument *document);
    void setPage(int page);
    int page() const { return _page; }
    void setZoom(double zoom);
    double zoom() const { return _zoom; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double scale() const;

    const ReportDocument *_document = nullptr;
    int _page = 0;
    double _zoom = 1.0;
};
