#pragma once

class CliContext;

// `status`: account, destination, folders, timing text, next due time and the runs in
// progress, from the local files only (it works beside a running daemon and never locks).
namespace StatusCommand {
int run(CliContext& context);
}
