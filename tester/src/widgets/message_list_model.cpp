// SPDX-License-Identifier: MIT
#include "message_list_model.h"

namespace tester {

// Serves the lines to a view as a flat list of rows that can be selected but not edited. The row
// count comes straight from lines_, and both mutators change lines_ only between a begin and an
// end call, so an attached view never sees rows that were not announced.
int MessageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return lines_.at(index.row());
    return {};
}

Qt::ItemFlags MessageListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void MessageListModel::append(const QStringList& lines)
{
    // With no lines the last row below would come before the first.
    if (lines.isEmpty())
        return;
    const int first = count();
    // The last row is inclusive: two lines added to three are rows 3 to 4.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(lines.size()) - 1);
    lines_.append(lines);
    endInsertRows();
}

void MessageListModel::replace(const QStringList& lines)
{
    beginResetModel();
    lines_ = lines;
    endResetModel();
}

} // namespace tester
