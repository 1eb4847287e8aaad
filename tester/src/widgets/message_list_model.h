// SPDX-License-Identifier: MIT
// The lines of LBMsg: a list of texts, as a list box holds them. Lines are
// only ever appended at the end or all removed at once, so each change is
// one model signal however many lines it takes: the view lays itself out
// once and the accessibility bridge hears of it once.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

namespace tester {

class MessageListModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int count() const { return static_cast<int>(lines_.size()); }
    // The line at row; an empty text outside the list.
    QString line(int row) const { return lines_.value(row); }
    // Appends lines at the end: one row insertion.
    void append(const QStringList& lines);
    // Replaces every line by these (none: the list is emptied): one reset.
    void replace(const QStringList& lines);

private:
    QList<QString> lines_;
};

} // namespace tester
