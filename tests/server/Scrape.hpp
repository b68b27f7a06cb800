// What a scraper does with the server's figures: an HTTP request over loopback,
// read to the end within a time limit, and one figure picked out of the text.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace LUM::Server::Test {

// Sends `request` to 127.0.0.1:port and returns everything the server sent
// until it closed; what came by then when `timeout` runs out first.
std::string httpRequest(std::uint16_t port, const std::string& request,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
// The body of GET /metrics, or empty when the answer was not 200 with the exposition's type.
std::string scrape(std::uint16_t port);
// The value of `series` (its name and labels as printed, such as
// `lumenfold_refusals_total{cause="name taken"}`); nullopt when it is absent.
std::optional<double> figure(const std::string& exposition, const std::string& series);

} // namespace LUM::Server::Test
