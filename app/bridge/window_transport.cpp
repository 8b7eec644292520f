/*
 * Answers messages posted from a desktop window through the same dispatcher the browser transport
 * uses: each message is parsed, then answered as an error, a bridge op or a command call. Each
 * reply is wrapped so the page's call number goes back with the JSON answer.
 */
#include "app/bridge/window_transport.h"

#include "app/bridge/bridge_ops.h"
#include "app/bridge/call_message.h"
#include "app/bridge/dispatcher.h"
#include "app/log.h"
#include "platform/text/log_text.h"

namespace kelvo::bridge {

void on_window_message(const std::string& label, std::string_view message, const platform::PageReply& reply) {
    CallMessage call = parse_call(message);
    // Without a call number no reply can reach the page, so the parse error (or a missing-number
    // text) is logged with the label shortened by for_log.
    if (!call.id) {
        const std::string why = call.error.empty() ? "bad_request: the call has no number to answer to" : call.error;
        log::line("[bridge] message from window '" + text::for_log(label, log::limits().name_bytes) +
                  "' dropped: " + why);
        return;
    }
    if (!call.error.empty()) return reply(*call.id, answer_json(fail(call.error)));
    if (!call.op.empty())
        return run_bridge_op(CallContext{label}, call.op, call.args,
                             [reply, id = *call.id](const Answer& answer) { reply(id, answer_json(answer)); });
    invoke(CallContext{label}, call.cmd, call.args,
           [reply, id = *call.id](const Answer& answer) { reply(id, answer_json(answer)); });
}

}  // namespace kelvo::bridge
