// The device's 128 counter areas as users see them: the state of each area
// and one CSV layout, shared by the counter memory viewer's export and
// `flashsvc areas --csv`.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "devices/nvm_model.h"

namespace procedures {

enum class AreaState { empty, error, valid, corrupt };

// Empty (erased) first, then unreadable, then by its checksum.
AreaState state_of(const devices::Area& area);
// "empty", "error", "valid", "corrupt".
std::string_view state_name(AreaState state);

// The viewer's six fields of an area, top to bottom: start count, time
// count, flash count, minimum and maximum temperature ("7°C"), CRC word,
// all in decimal; "Empty" six times for an erased area, "Error" for one
// that could not be read.
std::array<std::string, 6> area_texts(const devices::Area& area);

// Column order, fixed: area, start count, time count, flash count, min, max,
// CRC, state. A header line first; one line per area, numbered from 0;
// temperatures in °C; the numbers of an empty or unreadable area are left
// empty. Lines end with "\n".
std::string areas_csv(const std::vector<devices::Area>& areas);

}  // namespace procedures
