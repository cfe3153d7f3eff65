#pragma once
// The message changes of MessageBase.h for a command the sysop gave himself:
// a failure's text (the file and the system's reason, as the error log has
// it) comes back in `said`, for the sysop's box.
#include "msgbase/MessageBase.h"

MarkResult ChangeMessages(const QString& base, const QList<MessageRef>& messages, const char* procedure,
                          const ModuleLog& log, const std::function<void(char* image)>& change, QString& said);
MarkResult DeleteMessage(const QList<MessageRef>& messages, QString& said);
