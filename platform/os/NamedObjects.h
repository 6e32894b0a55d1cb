#pragma once
// The process's namespace of named kernel objects (events, mutexes). Weak: a name disappears
// with the last reference to its object.

#include "platform/os/Object.h"

#include <string>

namespace corvane::os {

class NamedObjects {
public:
  // The live object of that name with a new reference, or null.
  static RefPtr<Object> Find(const std::wstring& name);
  // Registers object under its Name(); fails when the name is taken by a live object.
  static bool Insert(Object* object);
  // Called from the object's destructor.
  static void Remove(Object* object);
};

}  // namespace corvane::os
