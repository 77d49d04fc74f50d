// Users' passwords as the server keeps them: never the password itself, but
// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" with a random salt.
#pragma once

#include <string>
#include <string_view>

// A new hash text for password (empty when the random source fails).
std::string HashPassword(std::string_view password);

// True when password gives the stored hash text.
bool PasswordMatches(std::string_view password, std::string_view stored);
