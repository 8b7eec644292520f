#pragma once
// Sign-in with Google: the authorisation-code flow with PKCE. The browser comes
// back to a server on 127.0.0.1 that lives only while the sign-in waits.
#include <optional>

#include "cloud/kelvo_server/result.h"

namespace kelvo::account {

inline constexpr int loopback_port = 47219;

// The account status object once signed in; waits up to 300 s for the browser.
cloud::Result google_sign_in();

// Ends the sign-in that waits for the browser, if any.
void cancel_google_sign_in();

// Tests only: listen on this port instead (0: any free one).
void set_loopback_port_for_tests(std::optional<int> port);

}  // namespace kelvo::account
