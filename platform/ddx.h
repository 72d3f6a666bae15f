// The steps of a dialog's data exchange. Each DDX_Text step moves one edit
// field to its member (with the conversion rules of the number steps) or the
// member to its field; the DDV step after it validates the member just taken.
// A step that refuses a value shows its message with the exclamation icon and
// ends the transfer through CDataExchange::Fail.
#pragma once

#include <string>

namespace tarvex {

class CDataExchange;

// The field's whole text, unchanged; into the field, the member's text.
void DDX_Text(CDataExchange* pDX, int id, std::string& value);
// Decimal integer; refused text: "Please enter an integer.".
void DDX_Text(CDataExchange* pDX, int id, int& value);
// Decimal number, 6 significant digits into the field; refused text:
// "Please enter a number.".
void DDX_Text(CDataExchange* pDX, int id, float& value);

// From the field, more than maxChars characters fail; in either direction a
// step that does not fail sets the field's text limit to maxChars.
void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int maxChars);
// From the field, a value outside minValue..maxValue fails.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue);
// From the field, a value outside minValue..maxValue fails (compared as
// float, so an infinity above the bound fails too).
void DDV_MinMaxFloat(CDataExchange* pDX, float value, float minValue, float maxValue);

} // namespace tarvex
