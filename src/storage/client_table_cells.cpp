// Cells: where the current and any shown row live, reading a cell as text or number, writing the row being edited, and the maintained aggregates.
#include "storage/client_table_internal.h"

#include <cmath>

namespace dorvin {

using namespace table_detail;

// ---------------------------------------------------------------- cells

std::uint32_t ClientTable::currentSlot() const
{
    // While editing, the current row's values live in a separate slot, so reads see the pending
    // changes; otherwise the slot comes from `shown_` at `cur_`, which is not checked here.
    if (state_ == TableState::Edit)
        return editSlot_;
    return shown_[static_cast<std::size_t>(cur_)];
}

std::uint32_t ClientTable::slotAt(int shownIndex) const
{
    // With 3 shown rows, index 3 or -1 throws "Row 3 of table ... is not shown" rather than
    // reading.
    if (!active() || shownIndex < 0 || shownIndex >= static_cast<int>(shown_.size()))
        throw Error("Row " + std::to_string(shownIndex) + " of table '" + name_ + "' is not shown");
    // Only the current row is redirected to the edit slot; other shown rows read their stored
    // values.
    if (state_ == TableState::Edit && shownIndex == cur_)
        return editSlot_;
    return shown_[static_cast<std::size_t>(shownIndex)];
}

bool ClientTable::cellNull(std::size_t column, std::uint32_t slot) const
{
    return data_->cols[column].null[slot] != 0;
}

std::string ClientTable::cellText(const Field& f, std::uint32_t slot) const
{
    const auto& col = data_->cols[static_cast<std::size_t>(f.index())];
    // A null cell reads as empty text whatever the field's kind.
    if (col.null[slot])
        return {};
    switch (f.kind()) {
    case FieldKind::String:
    case FieldKind::Blob: return col.str[slot];
    case FieldKind::SmallInt:
    // Integer kinds are stored as doubles and printed through a 64-bit cast, so 42.0 reads as
    // "42".
    case FieldKind::Integer: return std::to_string(static_cast<std::int64_t>(col.num[slot]));
    case FieldKind::Boolean: return col.num[slot] != 0 ? "True" : "False";
    default: return numberText(col.num[slot]);
    }
}

double ClientTable::cellNumber(const Field& f, std::uint32_t slot) const
{
    const auto& col = data_->cols[static_cast<std::size_t>(f.index())];
    if (col.null[slot])
        return 0;
    // Text columns are parsed; text that does not parse reads as 0, like a null cell.
    if (!isNumericKind(f.kind()))
        return parseNumber(col.str[slot]).value_or(0);
    return col.num[slot];
}

void ClientTable::writeCell(Field& f, bool null, double number, std::string_view bytes)
{
    // Aggregate fields are computed, never stored, so the write is refused before the table's
    // state is checked.
    if (f.isAggregate())
        throw Error("Field '" + f.name() + "' cannot be modified");
    checkActive();
    checkEditing();
    auto& col = data_->cols[static_cast<std::size_t>(f.index())];
    col.null.set(editSlot_, null);
    if (isNumericKind(f.kind())) {
        col.num[editSlot_] = null ? 0 : number;
    } else {
        // Only strings with a declared size are cut: with size 10, a 15-byte value keeps its first
        // 10 bytes; blobs and size 0 keep everything.
        if (f.kind() == FieldKind::String && f.size() > 0 && bytes.size() > f.size())
            bytes = bytes.substr(0, f.size());
        col.str[editSlot_].assign(null ? std::string_view() : bytes);
    }
    modified_ = true;
    const int row = cur_;
    forObservers([row](TableObserver* o) { o->rowChanged(row); });
    notifyDetails(false);
}

double ClientTable::aggregateValue(const Field& f, bool& isNull) const
{
    isNull = true;
    if (!active())
        return 0;
    const std::string& e = f.expression_;
    // The expression is read as NAME(field): the text before the first '(' is the function, and
    // the text between it and the last ')' is the source field; any other shape gives null.
    std::size_t open = e.find('('), close = e.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return 0;
    std::string fn = cp1251ToUpper(trim(std::string_view(e).substr(0, open)));
    std::string_view arg = trim(std::string_view(e).substr(open + 1, close - open - 1));
    const Field* src = const_cast<ClientTable*>(this)->findField(arg);
    // An unknown source field, or one that is itself an aggregate, gives null.
    if (!src || src->isAggregate())
        return 0;
    const auto& col = data_->cols[static_cast<std::size_t>(src->index())];
    double acc = 0;
    std::size_t n = 0;
    for (std::uint32_t slot : shown_) {
        if (state_ == TableState::Insert && slot == editSlot_)
            continue; // not posted yet
        // Null cells are skipped by every function, COUNT included.
        if (col.null[slot])
            continue;
        const double v = isNumericKind(src->kind()) ? col.num[slot] : parseNumber(col.str[slot]).value_or(0);
        // With values 3, 7 and 5, MAX gives 7, MIN 3, SUM 15 and COUNT 3; an unknown function name
        // returns null at the first non-null value.
        if (fn == "MAX")
            acc = n == 0 ? v : std::max(acc, v);
        else if (fn == "MIN")
            acc = n == 0 ? v : std::min(acc, v);
        else if (fn == "SUM")
            acc += v;
        else if (fn != "COUNT")
            return 0;
        ++n;
    }
    // COUNT is never null, and no countable rows give 0; the other functions are null when no
    // value was seen.
    if (fn == "COUNT") {
        isNull = false;
        return static_cast<double>(n);
    }
    isNull = n == 0;
    return acc;
}

// ---------------------------------------------------------------- views

bool ClientTable::isNullAt(int shownIndex, const Field& f) const
{
    // Aggregate fields ignore the row index and answer from the field itself.
    if (f.isAggregate())
        return f.isNull();
    return cellNull(static_cast<std::size_t>(f.index()), slotAt(shownIndex));
}

std::string ClientTable::textAt(int shownIndex, const Field& f) const
{
    if (f.isAggregate())
        return f.asString();
    return cellText(f, slotAt(shownIndex));
}

double ClientTable::floatAt(int shownIndex, const Field& f) const
{
    if (f.isAggregate())
        return f.asFloat();
    return cellNumber(f, slotAt(shownIndex));
}

std::int64_t ClientTable::integerAt(int shownIndex, const Field& f) const
{
    const double v = floatAt(shownIndex, f);
    // Rounds to the nearest integer, so 2.5 gives 3; NaN, infinities and magnitudes of 9e18 or
    // more read as 0 instead of overflowing the cast.
    return std::isfinite(v) && std::abs(v) < 9e18 ? static_cast<std::int64_t>(std::llround(v)) : 0;
}
// ---------------------------------------------------------------- every posted row

void ClientTable::forEachRow(const std::function<void(const RowView&)>& visit) const
{
    checkActive();
    const Index* order = activeOrder();
    if (!order)
        return;
    // A copy: the order's list must not move under the visit, whatever the visitor does.
    const std::vector<std::uint32_t> ids = order->ids;
    // Rows come in the active order's sequence, each seen through a RowView over its slot.
    for (std::uint32_t slot : ids)
        visit(RowView(*this, slot));
}

const Field& RowView::checked(const Field& field) const
{
    // The slot indexes only this table's stored columns, so fields of another table and aggregates
    // are refused.
    if (&field.table() != table_ || field.isAggregate())
        throw Error("Field '" + field.name() + "' is not a field of table '" + table_->name() + "'");
    return field;
}

bool RowView::isNull(const Field& field) const
{
    return table_->cellNull(static_cast<std::size_t>(checked(field).index()), slot_);
}

std::string RowView::text(const Field& field) const
{
    return table_->cellText(checked(field), slot_);
}

double RowView::number(const Field& field) const
{
    return table_->cellNumber(checked(field), slot_);
}

std::int64_t RowView::integer(const Field& field) const
{
    const double v = number(field);
    return std::isfinite(v) && std::abs(v) < 9e18 ? static_cast<std::int64_t>(std::llround(v)) : 0;
}

} // namespace dorvin
