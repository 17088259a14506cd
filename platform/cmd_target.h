// The roots of the class tree: CObject and CCmdTarget, which owns the message table.
#pragma once

#include "platform/msgmap.h"

class CObject {
 public:
  CObject() = default;
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
  virtual ~CObject() = default;
};

class CCmdTarget : public CObject {
 public:
  virtual const ::pom::MessageMap* GetMessageMap() const { return GetThisMessageMap(); }

 protected:
  static const ::pom::MessageMap* GetThisMessageMap();
};
