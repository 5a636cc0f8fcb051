// The header columns' texts: five short texts per entry of the listing, kept in one
// block, so that a folder of many files costs one allocation rather than five a file.
#pragma once

#include <cstdint>
#include <vector>

namespace wakejingle {

// Fields of a header row.
enum HeaderField {
    kSizeField = 0,
    kFormatField,
    kRateField,
    kTypeField,
    kChannelsField,
    kHeaderFields
};

// Room for one field's text and its terminator: the widest is a 32-bit number's ten
// digits (every column's width is at most five).
inline constexpr int32_t kHeaderTextRoom = 11;

class HeaderTable {
  public:
    // rows rows of five empty texts; the texts of before are gone.
    void reset(int32_t rows);
    int32_t rows() const { return rows_; }
    // The text of one field of a row; the empty text for a row or field outside the table.
    const char* text(int32_t row, int32_t field) const;
    // The field's room (kHeaderTextRoom bytes) for writing its text in place; the row
    // and field must lie inside the table.
    char* room(int32_t row, int32_t field);

  private:
    std::vector<char> texts_;
    int32_t rows_ = 0;
};

}  // namespace wakejingle
