// One field of a host's record set to a value, for tables of cases over a record's fields.
#pragma once

namespace qef::test {

template <typename>
struct MemberOf;

template <typename Class, typename Type>
struct MemberOf<Type Class::*> {
  using Record = Class;
  using Value = Type;
};

// SetField<&Record::field> is a plain function of (Record&, double).
template <auto Field>
void SetField(typename MemberOf<decltype(Field)>::Record& record, double value) {
  record.*Field = static_cast<typename MemberOf<decltype(Field)>::Value>(value);
}

}  // namespace qef::test
