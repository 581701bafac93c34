// What carvolt's field tests share: where their sample menus hold their
// records, the maker the upgrade writes in, and the about box's prompt.
#pragma once

#include <string>

namespace carvoltfield {

constexpr long OLD_AT = 23456, ZK_AT = 30000;  // where the sample records are put
inline const std::string MAKER = "Tarnwick Software Guild";
inline const std::string ENTER_PROMPT = "»»══» Press \"ENTER\" to continue. «══««";

}  // namespace carvoltfield
