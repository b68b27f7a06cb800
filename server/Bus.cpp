/*
 * Carries messages between servers through one NATS connection, which the constructor sets up
 * along with a subscription to all world subjects. Publishing goes straight to the library, while
 * incoming messages pass from onMessage to deliver, which reads the topic or the cell out of the
 * subject and calls the matching handler. Handlers run under deliveryLock, and the table of cell
 * subscriptions has its own subscriptionsLock, taken second when both are needed. The destructor
 * relies on that order and on the closed callback to end deliveries before it frees anything.
 */
#include "server/Bus.hpp"

#include "server/Secrets.hpp"

#include <charconv>
#include <nats/nats.h>
#include <stdexcept>

namespace LUM::Server {

namespace {

// Publications the library keeps while it reconnects; a move held longer
// than that is worth nothing, and a change is refused instead of held.
constexpr int reconnectBuffer = 64 * 1024;

// A NATS that vanished without closing the link is found out within this
// many missed pings of this interval.
constexpr std::int64_t pingIntervalMs = 1000;
constexpr int maxPingsOut = 2;

// Frees the options on every way out of the constructor, the throw in fail included; the
// connection works from its own copy.
struct Options final {
    natsOptions* options = nullptr;
    ~Options() { natsOptions_Destroy(options); }
};

} // namespace

// shownUrl is made from the member `settings`, which is initialized first, because the parameter
// has been moved from by then.
Bus::Bus(Settings busSettings, Handlers busHandlers)
    : settings(std::move(busSettings)), handlers(std::move(busHandlers)),
      shownUrl(withoutPassword(settings.url)) {
    Options options;
    natsStatus status = natsOptions_Create(&options.options);
    natsOptions* o = options.options;
    // From here each step runs only if all before it succeeded, so the status that reaches fail is
    // that of the first failure.
    if (status == NATS_OK)
        status = natsOptions_SetURL(o, settings.url.c_str());
    if (status == NATS_OK)
        status = natsOptions_SetName(o, settings.name.c_str());
    // A negative limit means the library never gives up reconnecting.
    if (status == NATS_OK)
        status = natsOptions_SetMaxReconnect(o, -1);
    if (status == NATS_OK)
        status = natsOptions_SetReconnectWait(o, settings.reconnectWait.count());
    if (status == NATS_OK)
        status = natsOptions_SetReconnectBufSize(o, reconnectBuffer);
    if (status == NATS_OK)
        status = natsOptions_SetPingInterval(o, pingIntervalMs);
    if (status == NATS_OK)
        status = natsOptions_SetMaxPingsOut(o, maxPingsOut);
    // Keeps a server from hearing its own messages; deliver has no check for them.
    if (status == NATS_OK)
        status = natsOptions_SetNoEcho(o, true);
    // One pool of delivery threads instead of a thread per cell subscription.
    if (status == NATS_OK)
        status = natsOptions_UseGlobalMessageDelivery(o, true);
    if (status == NATS_OK)
        status = natsOptions_SetDisconnectedCB(o, &Bus::onDisconnected, this);
    if (status == NATS_OK)
        status = natsOptions_SetReconnectedCB(o, &Bus::onReconnected, this);
    if (status == NATS_OK)
        status = natsOptions_SetClosedCB(o, &Bus::onClosed, this);
    if (status != NATS_OK)
        fail("cannot be set up", status);
    status = natsConnection_Connect(&connection, o);
    if (status != NATS_OK) {
        // The destructor does not run for an object whose constructor throws, so the connection is
        // released by hand.
        natsConnection_Destroy(connection);
        connection = nullptr;
        fail("cannot be reached", status);
    }
    // `>` matches one or more further parts of a subject, so this one subscription hears every
    // topic.
    status = natsConnection_Subscribe(&worldSubscription, connection, worldSubject(">").c_str(),
                                      &Bus::onMessage, this);
    // Subscribing only queues the request; the flush waits up to five seconds for NATS to answer,
    // so the subscription is in place when the constructor returns.
    if (status == NATS_OK)
        status = natsConnection_FlushTimeout(connection, 5000);
    if (status != NATS_OK) {
        natsSubscription_Destroy(worldSubscription);
        natsConnection_Destroy(connection);
        connection = nullptr;
        fail("refused the world subscription", status);
    }
}

Bus::~Bus() {
    {
        // Waits for a handler under way and turns later ones away. The lock is let go before
        // subscriptionsLock is taken, since a handler that calls setCells takes that one while
        // deliveryLock is held.
        std::lock_guard guard(deliveryLock);
        closing = true;
    }
    {
        std::lock_guard guard(subscriptionsLock);
        for (const auto& [cell, subscription] : cells)
            natsSubscription_Unsubscribe(subscription);
    }
    natsSubscription_Unsubscribe(worldSubscription);
    natsConnection_Close(connection);
    {
        // The library calls back once more when the link is closed; `this`
        // must live until then.
        std::unique_lock wait(closedLock);
        // The flag covers a callback that came before the wait began, and the time limit keeps
        // shutdown from hanging if none comes.
        closedSignal.wait_for(wait, std::chrono::seconds(5), [this] { return closed; });
    }
    for (const auto& [cell, subscription] : cells)
        natsSubscription_Destroy(subscription);
    natsSubscription_Destroy(worldSubscription);
    natsConnection_Destroy(connection);
}

// Column 3 and row -2 under the prefix `lumenfold` give `lumenfold.cell.3.-2`, which deliver
// parses back.
std::string Bus::cellSubject(Cell cell) const {
    return settings.prefix + ".cell." + std::to_string(cell.column) + "." + std::to_string(cell.row);
}

std::string Bus::worldSubject(std::string_view topic) const {
    return settings.prefix + ".world." + std::string(topic);
}

bool Bus::publishMove(Cell cell, std::string_view message) {
    return publish(cellSubject(cell), message);
}

bool Bus::publishWorld(std::string_view topic, std::string_view message) {
    return publish(worldSubject(topic), message);
}

bool Bus::publish(const std::string& subject, std::string_view message) {
    // Without this check the library would buffer the message while reconnecting and report
    // success. True means that the library took the message, not that another server received it.
    if (!isConnected())
        return false;
    return natsConnection_Publish(connection, subject.c_str(), message.data(),
                                  static_cast<int>(message.size())) == NATS_OK;
}

void Bus::setCells(std::span<const Cell> wanted) {
    // The set drops duplicates. With cells A and B subscribed and B and C wanted, A is dropped, B
    // keeps its subscription without a gap, and C is added.
    const std::set<Cell> next(wanted.begin(), wanted.end());
    std::lock_guard guard(subscriptionsLock);
    for (auto at = cells.begin(); at != cells.end();) {
        if (next.contains(at->first)) {
            ++at;
            continue;
        }
        natsSubscription_Unsubscribe(at->second);
        natsSubscription_Destroy(at->second);
        at = cells.erase(at);
    }
    for (const Cell cell : next) {
        if (cells.contains(cell))
            continue;
        // A cell whose subscription fails stays out of `cells`, so the next call that wants it
        // tries again.
        natsSubscription* subscription = nullptr;
        // While the link is down the library keeps the subscription and
        // sends it on reconnecting; a refusal here is out of memory.
        if (natsConnection_Subscribe(&subscription, connection, cellSubject(cell).c_str(), &Bus::onMessage,
                                     this) == NATS_OK)
            cells.emplace(cell, subscription);
    }
}

std::set<Bus::Cell> Bus::getCells() const {
    std::lock_guard guard(subscriptionsLock);
    std::set<Cell> result;
    for (const auto& [cell, subscription] : cells)
        result.insert(cell);
    return result;
}

bool Bus::isConnected() const {
    return natsConnection_Status(connection) == NATS_CONN_STATUS_CONNECTED;
}

bool Bus::flush(std::chrono::milliseconds timeout) {
    return isConnected() && natsConnection_FlushTimeout(connection, timeout.count()) == NATS_OK;
}

void Bus::onMessage(natsConnection*, natsSubscription*, natsMsg* message, void* closure) {
    // The subject and data are views into the message, which is destroyed right after, so a
    // handler must copy what it keeps.
    static_cast<Bus*>(closure)->deliver(
        natsMsg_GetSubject(message),
        std::string_view(natsMsg_GetData(message), static_cast<std::size_t>(natsMsg_GetDataLength(message))));
    natsMsg_Destroy(message);
}

void Bus::deliver(std::string_view subject, std::string_view data) {
    // Held through the handler call, so handlers never overlap. It is not recursive, but
    // publishing and setCells do not take it, so a handler may call them.
    std::lock_guard guard(deliveryLock);
    if (closing)
        return;
    // An empty topic gives the bare prefix ending in a dot, so `lumenfold.world.chat` leaves
    // `chat`.
    const std::string world = worldSubject("");
    if (subject.starts_with(world)) {
        if (handlers.world)
            handlers.world(subject.substr(world.size()), data);
        return;
    }
    // The cell comes from the subject, so that a message of a subscription
    // dropped a moment ago is not delivered as another cell's.
    const std::string prefix = settings.prefix + ".cell.";
    if (!subject.starts_with(prefix))
        return;
    subject.remove_prefix(prefix.size());
    Cell cell;
    const auto column = std::from_chars(subject.data(), subject.data() + subject.size(), cell.column);
    // The end is tested before the character is read, as a view need not have anything behind it.
    // The row must then use up the rest: `3.4` passes, `3.4.5` and `3.` do not.
    if (column.ec != std::errc() || column.ptr == subject.data() + subject.size() || *column.ptr != '.')
        return;
    const auto row = std::from_chars(column.ptr + 1, subject.data() + subject.size(), cell.row);
    if (row.ec != std::errc() || row.ptr != subject.data() + subject.size())
        return;
    {
        // Released before the handler runs, because setCells takes the same lock.
        std::lock_guard cellsGuard(subscriptionsLock);
        if (!cells.contains(cell))
            return;
    }
    if (handlers.move)
        handlers.move(cell, data);
}

void Bus::onDisconnected(natsConnection*, void* closure) {
    static_cast<Bus*>(closure)->linkChanged(false);
}

void Bus::onReconnected(natsConnection*, void* closure) {
    static_cast<Bus*>(closure)->linkChanged(true);
}

void Bus::onClosed(natsConnection*, void* closure) {
    auto* bus = static_cast<Bus*>(closure);
    // Notifying under the lock keeps the destructor from seeing `closed` and destroying the signal
    // while it is still in use.
    std::lock_guard guard(bus->closedLock);
    bus->closed = true;
    bus->closedSignal.notify_all();
}

void Bus::linkChanged(bool up) {
    // Shares the lock with deliver, so news of the link never overlaps a message handler and stops
    // once closing is set.
    std::lock_guard guard(deliveryLock);
    if (!closing && handlers.link)
        handlers.link(up);
}

void Bus::fail(const std::string& what, int status) const {
    natsStatus last = NATS_OK;
    // The library's last error says more than the status text, which is the fallback. It may quote
    // the address, so it is masked as well.
    const char* detail = nats_GetLastError(&last);
    std::string text = natsStatus_GetText(static_cast<natsStatus>(status));
    if (detail != nullptr && *detail != '\0')
        text = detail;
    throw std::runtime_error("The bus at '" + shownUrl + "' " + what + ": " + withoutPassword(text));
}

} // namespace LUM::Server
