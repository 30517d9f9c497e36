#pragma once

// The templates that turn ordinary native callables into the native functions
// scripts call, and the template members of LuaInterface that
// need the value conversions. Include script/lua_interface.h, not this.

#include <cstddef>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "core/app/logger.h"
#include "core/app/lua_object.h"
#include "core/app/stats.h"
#include "core/stdext/demangle.h"
#include "script/lua_exception.h"
#include "script/lua_interface.h"
#include "script/lua_value_casts.h"

namespace luabinder {

// ---- type helpers ---------------------------------------------------------

template<typename T>
struct is_tuple : std::false_type
{
};
template<typename... T>
struct is_tuple<std::tuple<T...>> : std::true_type
{
};

// A shared pointer to a script object: such arguments come off the stack as
// objects of any class and are narrowed to the wanted one.
template<typename T>
struct is_object_ptr : std::false_type
{
};
template<typename T>
struct is_object_ptr<std::shared_ptr<T>> : std::is_base_of<LuaObject, T>
{
};

// Result and parameter types of functions, function pointers, member
// function pointers and callable objects (lambdas, std::function).
template<typename F>
struct function_traits : function_traits<decltype(&F::operator())>
{
};
template<typename R, typename... Args>
struct function_traits<R(Args...)>
{
    using result_type = R;
    using args_type = std::tuple<Args...>;
};
template<typename R, typename... Args>
struct function_traits<R(Args...) noexcept> : function_traits<R(Args...)>
{
};
template<typename R, typename... Args>
struct function_traits<R(Args...) const> : function_traits<R(Args...)>
{
};
template<typename R, typename... Args>
struct function_traits<R(Args...) const noexcept> : function_traits<R(Args...)>
{
};
template<typename R, typename... Args>
struct function_traits<R (*)(Args...)> : function_traits<R(Args...)>
{
};
template<typename R, typename... Args>
struct function_traits<R (*)(Args...) noexcept> : function_traits<R(Args...)>
{
};
template<typename F, typename C>
struct function_traits<F C::*> : function_traits<F>
{
};

// What a skipped method call gives back. A reference result refers to a
// default value kept for the purpose.
template<typename R>
struct default_return_value
{
    static R get() { return R(); }
};
template<typename R>
struct default_return_value<R&>
{
    static R& get()
    {
        static std::remove_cv_t<R> value{};
        return value;
    }
};

// The shared pointer held by the object userdata at the stack index; null
// for every other value. Valid while the value stays on the stack.
const std::shared_ptr<LuaObject>* objectAt(int index);

// The object as a T: a plain cast when its class is T itself (the usual
// case, and much cheaper than a dynamic cast), else a dynamic cast.
template<typename T>
T* narrow_object(LuaObject* object)
{
    if constexpr (std::is_same_v<std::remove_cv_t<T>, LuaObject>)
        return object;
    else if (typeid(*object) == typeid(T))
        return static_cast<T*>(object);
    else
        return dynamic_cast<T*>(object);
}

// The object a bound method is called on. It owns nothing: the object's
// userdata stays on the stack as the call's first argument until the call
// returns, and keeps the object alive, so the call needs no owner of its own
// (taking one costs two atomic operations on every method call).
template<typename C>
struct method_self
{
    C* object = nullptr;
};

template<typename T>
struct is_method_self : std::false_type
{
};
template<typename C>
struct is_method_self<method_self<C>> : std::true_type
{
};

// The value at the stack index as a native value of type T, or
// LuaBadValueCastException. Objects of another class give an empty pointer.
template<typename T>
T cast_argument(LuaInterface* lua, int index)
{
    if constexpr (is_method_self<T>::value) {
        using Element = std::remove_pointer_t<decltype(T::object)>;
        if (const std::shared_ptr<LuaObject>* held = objectAt(index))
            return T{*held ? narrow_object<Element>(held->get()) : nullptr};
        if (lua->isNil(index) || lua->isUserdata(index))
            return T{};
        throw LuaBadValueCastException(lua->typeName(index), stdext::demangle_type<std::shared_ptr<Element>>());
    } else if constexpr (is_object_ptr<T>::value) {
        using Element = typename T::element_type;
        if (const std::shared_ptr<LuaObject>* held = objectAt(index)) {
            // One more owner, shared with the userdata's pointer.
            if (Element* narrowed = *held ? narrow_object<Element>(held->get()) : nullptr)
                return T(*held, narrowed);
            return T();
        }
        if (lua->isNil(index) || lua->isUserdata(index))
            return T();
        throw LuaBadValueCastException(lua->typeName(index), stdext::demangle_type<T>());
    } else {
        return lua->castValue<T>(index);
    }
}

inline void warnSkippedMemberCall()
{
    g_logger.warning("Lua warning: member function call skipped because the passed object is nil");
}

// ---- adapters ---------------------------------------------------------------

// Calls the callable and pushes its result; the number of values pushed. A
// tuple gives each of its elements as a result of its own.
template<typename R, typename F, typename... Args>
int call_fun_and_push_result(const F& function, LuaInterface* /*lua*/, Args&&... args)
{
    if constexpr (is_tuple<std::remove_cvref_t<R>>::value) {
        decltype(auto) results = function(std::forward<Args>(args)...);
        return std::apply(
            [](const auto&... elements) {
                int pushed = 0;
                ((pushed += push_luavalue(elements)), ...);
                return pushed;
            },
            results);
    } else {
        return push_luavalue(function(std::forward<Args>(args)...));
    }
}

// The native function of a callable with result R and parameters Args: it
// brings the Lua arguments to exactly the parameter count (dropping surplus
// ones, reading missing ones as nil), converts them and pushes the result.
template<typename R, typename F, typename Tuple>
struct bind_fun_specializer;

template<typename R, typename F, typename... Args>
struct bind_fun_specializer<R, F, std::tuple<Args...>>
{
    using Values = std::tuple<std::decay_t<Args>...>;
    static constexpr int kCount = sizeof...(Args);

    static LuaCppFunction bind(F function)
    {
        return [function = std::move(function)](LuaInterface* lua) -> int {
            return call(function, lua, std::index_sequence_for<Args...>{});
        };
    }

    template<std::size_t... I>
    static int call(const F& function, LuaInterface* lua, std::index_sequence<I...>)
    {
        int top = lua->getTop();
        if (top > kCount)
            lua->pop(top - kCount);
        for (; top < kCount; ++top)
            lua->pushNil();

        // From the last to the first. The Lua values stay on the stack until
        // the call returns, so what they hold (a string a view points into,
        // an object only Lua owns) lives as long as the call; the results go
        // on top, where Lua takes them from.
        Values values;
        ((std::get<kCount - 1 - I>(values) =
              cast_argument<std::tuple_element_t<kCount - 1 - I, Values>>(lua, int(kCount - I))),
         ...);

        if constexpr (std::is_void_v<R>) {
            function(std::forward<Args>(std::get<I>(values))...);
            return 0;
        } else {
            return call_fun_and_push_result<R>(function, lua, std::forward<Args>(std::get<I>(values))...);
        }
    }
};

// The native function of any callable whose signature can be read off its type.
template<typename F>
LuaCppFunction bind_fun(F function)
{
    using Callable = std::decay_t<F>;
    using Traits = function_traits<Callable>;
    return bind_fun_specializer<typename Traits::result_type, Callable, typename Traits::args_type>::bind(
        std::move(function));
}

// Whether the callable can live as plain bytes in a LuaPlainFunction.
template<typename F>
inline constexpr bool is_plain_callable_v = std::is_trivially_copyable_v<F>&& std::is_trivially_destructible_v<F> &&
                                            alignof(F) <= LuaPlainFunction::kMaxAlignment;

// The body of the plain function of a callable of type F.
template<typename F>
int call_plain(LuaInterface* lua, const void* callable)
{
    using Traits = function_traits<F>;
    using Specializer = bind_fun_specializer<typename Traits::result_type, F, typename Traits::args_type>;
    return Specializer::call(*static_cast<const F*>(callable), lua,
                             std::make_index_sequence<std::tuple_size_v<typename Traits::args_type>>{});
}

// The plain function of the callable; it refers to the callable, which must
// outlive its registration (a temporary of the same full expression does).
template<typename F>
LuaPlainFunction plain_fun(const F& function)
{
    static_assert(is_plain_callable_v<F>);
    return LuaPlainFunction{&call_plain<F>, &function, sizeof(F)};
}

// Calls `use` with the native function of the callable: the plain form when
// the callable allows it, a LuaCppFunction otherwise.
template<typename F, typename Use>
void with_native_fun(F function, const Use& use)
{
    if constexpr (is_plain_callable_v<F>)
        use(plain_fun(function));
    else
        use(bind_fun(std::move(function)));
}

template<typename C, typename R, typename M, typename... Args>
auto make_mem_func_of(M function, std::type_identity<std::tuple<Args...>> /*parameters*/)
{
    return [function](method_self<C> self, Args... args) -> R {
        if (!self.object) {
            warnSkippedMemberCall();
            if constexpr (!std::is_void_v<R>)
                return default_return_value<R>::get();
            else
                return;
        }
        return (self.object->*function)(std::forward<Args>(args)...);
    };
}

// A method as a callable whose first parameter is the object, viewed as a C
// (the class the method is bound for, C or derived from the declaring class
// FC). A missing object skips the call with a default result.
template<typename C, typename F, typename FC>
auto make_mem_func(F FC::*function)
{
    static_assert(std::is_base_of_v<FC, C>, "the method must belong to the class or one of its bases");
    using Traits = function_traits<F>;
    return make_mem_func_of<C, typename Traits::result_type>(function,
                                                             std::type_identity<typename Traits::args_type>{});
}

template<typename C, typename R, typename M, typename... Args>
auto make_mem_func_singleton_of(M function, C* instance, std::type_identity<std::tuple<Args...>> /*parameters*/)
{
    return [function, instance](Args... args) -> R { return (instance->*function)(std::forward<Args>(args)...); };
}

// A method of a singleton as a plain callable on that instance.
template<typename C, typename F, typename FC>
auto make_mem_func_singleton(F FC::*function, C* instance)
{
    using Traits = function_traits<F>;
    return make_mem_func_singleton_of<C, typename Traits::result_type>(
        function, instance, std::type_identity<typename Traits::args_type>{});
}

// A method that reads its own arguments and pushes any number of results: the
// object (stack index 1) is taken off the stack, the rest is left to it.
template<typename C, typename FC>
LuaCppFunction bind_mem_fun(int (FC::*function)(LuaInterface*))
{
    static_assert(std::is_base_of_v<FC, C>, "the method must belong to the class or one of its bases");
    return [function](LuaInterface* lua) -> int {
        std::shared_ptr<C> self;
        if (lua->getTop() > 0) {
            self = cast_argument<std::shared_ptr<C>>(lua, 1);
            lua->remove(1);
        }
        if (!self) {
            warnSkippedMemberCall();
            return 0;
        }
        return (self.get()->*function)(lua);
    };
}

} // namespace luabinder

// ---- LuaInterface: binding and casts ------------------------------------------

template<class C, typename F, class FC>
void LuaInterface::bindClassMemberFunction(const std::string& functionName, F FC::*function)
{
    luabinder::with_native_fun(luabinder::make_mem_func<C>(function),
                               [&](const auto& native) { registerClassMemberFunction<C>(functionName, native); });
}

template<class C, typename F>
void LuaInterface::bindSingletonFunction(const std::string& className, const std::string& functionName, F C::*function,
                                         C* instance)
{
    luabinder::with_native_fun(luabinder::make_mem_func_singleton(function, instance), [&](const auto& native) {
        registerClassStaticFunction(className, functionName, native);
    });
}

template<typename F>
void LuaInterface::bindGlobalFunction(const std::string& functionName, const F& function)
{
    luabinder::with_native_fun(function, [&](const auto& native) { registerGlobalFunction(functionName, native); });
}

template<typename T>
T LuaInterface::castValue(int index)
{
    T value{};
    if (!luavalue_cast(index, value))
        throw LuaBadValueCastException(typeName(index), stdext::demangle_type<T>());
    return value;
}

template<typename T>
T LuaInterface::polymorphicPop()
{
    T value = luabinder::cast_argument<T>(this, -1);
    pop();
    return value;
}
