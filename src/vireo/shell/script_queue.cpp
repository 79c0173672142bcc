/*
 * Collects scripts under a mutex and evaluates them on the main thread in the order they came. The
 * first push into an idle queue posts one flush to the platform loop; later pushes only add to the
 * queue until that flush takes it.
 */
#include "vireo/shell/script_queue.hpp"

#include <utility>

namespace vireo::shell {

bool ScriptQueue::push(std::string_view label, std::string_view origin, std::string script,
                       bridge::ScriptDelivery delivery) {
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        queued_.push_back({std::string(label), std::string(origin), std::move(script), delivery});
        post = !std::exchange(flush_posted_, true);
    }
    if (post && !platform_.post([this] { flush(); })) {
        std::lock_guard lock(mutex_);
        queued_.clear();
        // Clearing the flag lets a later push try to post again.
        flush_posted_ = false;
        return false;
    }
    return true;
}

void ScriptQueue::flush() {
    std::vector<Queued> queued;
    {
        std::lock_guard lock(mutex_);
        // Taking the whole queue at once leaves the mutex free during evaluation; a script pushed
        // meanwhile posts a new flush.
        queued.swap(queued_);
        flush_posted_ = false;
    }
    // A lone script goes as it came; two or more are joined, each in its
    // own try block.
    std::string_view batch_label;
    std::string_view batch_origin;
    std::string first;
    std::string batch;
    std::size_t batched = 0;
    auto append = [&batch](const std::string& script) {
        batch += "try { ";
        batch += script;
        // The line break keeps a trailing `//` comment in the script from swallowing the closing
        // brace.
        batch += "\n} catch (e) { console.error(e) }\n";
    };
    auto finish_batch = [&] {
        if (batched == 1) evaluate_(batch_label, batch_origin, first);
        if (batched > 1) evaluate_(batch_label, batch_origin, batch);
        first.clear();
        batch.clear();
        batched = 0;
    };
    for (auto& item : queued) {
        if (item.delivery == bridge::ScriptDelivery::alone) {
            // Scripts already gathered go first, which keeps the order.
            finish_batch();
            evaluate_(item.label, item.origin, item.script);
            continue;
        }
        // With a 200 KiB script waiting, a 100 KiB one would make 300 KiB, above the 256 KiB
        // limit, so the first is evaluated before the second is taken.
        const std::size_t size = (batched == 1 ? first.size() : batch.size()) + item.script.size();
        const bool full = size > kBatchBytes || batched == kBatchCount;
        if (batched > 0 && (item.label != batch_label || item.origin != batch_origin || full)) {
            finish_batch();
        }
        batch_label = item.label;
        batch_origin = item.origin;
        if (batched == 0) {
            first = std::move(item.script);
        } else {
            if (batched == 1) append(first);
            append(item.script);
        }
        ++batched;
    }
    finish_batch();
}

}  // namespace vireo::shell
