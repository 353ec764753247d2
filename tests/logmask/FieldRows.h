// Card numbers and other digits as a field of a request or an answer carries them, and as the log
// must show them: the table that every part of the library that logs frames is tried with.
#pragma once
#include <string>
#include <vector>

namespace qov::test {

// A field as the request or the answer carries it, and as the log must show it.
struct FieldRow {
  const char* name;
  std::string field;
  std::string logged;
};

inline const std::vector<FieldRow>& FieldRows() {
  static const std::vector<FieldRow> rows = {
      {"16 digits, Luhn", "4512345678901234", "45123456****1234"},
      {"track data after the number, to the field's end", "4512345678901234=25121010000",
       "45123456****1234=***********"},
      {"track data ends at the separator",
       "4111111111111111=2812101\x1c"
       "000010000",
       "41111111****1111=*******\x1c"
       "000010000"},
      {"track data after a D", "4539148803436467D2512101", "45391488****6467D*******"},
      {"13 digits, Luhn", "4222222222222", "422222***2222"},
      {"15 digits, Luhn", "378282246310005", "378282*****0005"},
      {"19 digits, Luhn", "6212345678901234569", "62123456*******4569"},
      {"19 digits, Luhn, another", "6234567890123456780", "62345678*******6780"},
      {"between letters", "CARD4512345678901234END", "CARD45123456****1234END"},
      {"two numbers", "4512345678901234, 4111111111111111", "45123456****1234, 41111111****1111"},
      // One space joins the two numbers' groups: the windows across the join pass as well.
      {"two numbers one space apart", "4512345678901234 4111111111111111",
       "45123456******** ****1*******1111"},
      {"fields without separators after the number", "4539148803436467000010000",
       "45391488************10000"},
      {"fields without separators before the number", "0000100004512345678901234",
       "0000100004512********1234"},
      {"groups joined by hyphens", "4539-1488-0343-6467", "4539-1488-****-6467"},
      {"groups joined by spaces, track data after", "4539 1488 0343 6467=2512",
       "4539 1488 **** 6467=****"},
      {"15 digits in groups", "3782 822463 10005", "3782 82**** *0005"},
      {"two spaces part the groups", "4539  1488 0343 6467", "4539  1488 0343 6467"},
      {"16 digits failing Luhn", "1234567890123455", "1234567890123455"},
      {"16 digits failing Luhn whose last 14 pass", "1234567890123456", "12345678****3456"},
      {"approval number failing Luhn", "2026121500000001", "2026121500000001"},
      {"date and time", "20261216102030", "20261216102030"},
      {"date and telephone with hyphens", "2026-12-16 02-123-4567", "2026-12-16 02-123-4567"},
      {"amount", "000010000", "000010000"},
      {"12 digits, Luhn: too short", "422222222222", "422222222222"},
      {"20 digits with a card number in front", "45123456789012345678", "45123456*******45678"},
      {"track data after digits without a card number", "2026121500000001=2512",
       "2026121500000001=2512"},
      {"Korean text beside a number", "카드4512345678901234번", "카드45123456****1234번"},
  };
  return rows;
}

}  // namespace qov::test
