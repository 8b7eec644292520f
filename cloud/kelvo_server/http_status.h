#pragma once
// The HTTP statuses the cloud and account code tell apart.
namespace kelvo::http {

inline constexpr int status_ok_first = 200;  // 2xx: the request succeeded
inline constexpr int status_ok_last = 299;
inline constexpr int status_bad_request = 400;
inline constexpr int status_forbidden = 403;
inline constexpr int status_not_found = 404;
inline constexpr int status_too_many_requests = 429;

inline constexpr bool is_success(int status) { return status >= status_ok_first && status <= status_ok_last; }

}  // namespace kelvo::http
