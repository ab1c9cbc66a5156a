#pragma once
// Values the door stations and this library must share and that nothing else
// fixes: the stations' own 64-character alphabet of the keep-door-open body,
// the 17-character login constant of the HTTP challenge and the default name
// of the stations' administrator account. Chosen once, here; the door-station
// simulator includes this header so both sides agree. The login constant and
// the account name are defaults of settings (see NQNET_KDXSetStationSetting).

namespace kdx::station {

// Base64 layout (RFC 4648 bit order, "=" padding) over this alphabet.
inline constexpr char kOwnBase64Alphabet[] = "QwErTyUiOpAsDfGhJkLzXcVbNm0123456789qWeRtYuIoPaSdFgHjKlZxCvBnM-_";
static_assert(sizeof(kOwnBase64Alphabet) == 65);

// Door-station model name (7 characters) and a 10-letter mixed-case suffix.
inline constexpr char kDefaultLoginConstant[] = "KDX7100qRvTmWpLzN";
static_assert(sizeof(kDefaultLoginConstant) == 18);

inline constexpr char kDefaultAdminAccount[] = "admin";

}  // namespace kdx::station
