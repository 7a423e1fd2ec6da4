#pragma once
// The in-field state's own calls (app/states/field_host.h) as the
// composition root connects them.
class IFieldHost;

namespace adapters {

IFieldHost* FieldHost();

}  // namespace adapters
