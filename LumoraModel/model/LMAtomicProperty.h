// Field declarations for items that one thread writes while another reads: each macro
// declares the stored field with its getter and setter. The macros leave the class in
// `private:` access; write the next access specifier explicitly.
//
//   LM_ATOMIC_SCALAR(int32_t, vipLevel, setVipLevel, 0)      // std::atomic<int32_t>
//   LM_ATOMIC_TEXT(name, setName)                            // nullable text, nil at start
//   LM_ATOMIC_OBJECT(std::shared_ptr<X>, item, setItem)      // copied in and out under a lock
#pragma once

#include "LumoraModel/model/LMItemSupport.h"

#include <atomic>
#include <optional>
#include <string>

#define LM_ATOMIC_SCALAR(Type, getter, setter, initial)             \
public:                                                             \
    Type getter() const { return getter##_.load(); }                \
    void setter(Type value) { getter##_.store(value); }             \
                                                                    \
private:                                                            \
    std::atomic<Type> getter##_{initial};

#define LM_ATOMIC_TEXT(getter, setter)                                                   \
public:                                                                                  \
    std::optional<std::string> getter() const { return getter##_.get(); }                \
    void setter(std::optional<std::string> value) { getter##_.set(std::move(value)); }   \
                                                                                         \
private:                                                                                 \
    LMAtomicValue<std::optional<std::string>> getter##_;

#define LM_ATOMIC_OBJECT(Type, getter, setter)                         \
public:                                                                \
    Type getter() const { return getter##_.get(); }                    \
    void setter(Type value) { getter##_.set(std::move(value)); }       \
                                                                       \
private:                                                               \
    LMAtomicValue<Type> getter##_;
