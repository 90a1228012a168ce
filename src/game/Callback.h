#pragma once
#include <type_traits>
#include <utility>
// Heap callbacks: a request to call a member function of an object, with bound arguments, later.
// Whoever holds one owns it and deletes it after invoking it, or unrun when it is dropped. A
// callback never owns its object.

class baseCallback {
public:
    virtual ~baseCallback() = default;
    virtual void Invoke() = 0;
    virtual baseCallback* Clone() = 0;
};

// The member function may belong to a base B of T that is not its first base; the call then
// reaches that base's part of the object. The call goes through B itself (CallAs), which also
// keeps the sanitizer's type check on the object part it expects.
template <class T, class R = void>
class CB_Callback : public baseCallback {
public:
    using Method = R (T::*)();

    template <class B>
    CB_Callback(T* object, R (B::*method)()) : mObject(object), mMethod(method), mCall(&CallAs<B>) {}
    void Invoke() override { mCall(mObject, mMethod); }
    baseCallback* Clone() override { return new CB_Callback(*this); }

    T* mObject;
    Method mMethod;

private:
    template <class B>
    static void CallAs(T* object, Method method)
    {
        (static_cast<B*>(object)->*static_cast<R (B::*)()>(method))();
    }
    void (*mCall)(T*, Method);
};

template <class T, class P, class R = void>
class CB_Callback_P1 : public baseCallback {
public:
    using Method = R (T::*)(P);
    using Value = std::remove_cvref_t<P>;

    template <class B>
    CB_Callback_P1(T* object, R (B::*method)(P), Value argument)
        : mObject(object), mArgument(std::move(argument)), mMethod(method), mCall(&CallAs<B>) {}
    void Invoke() override { mCall(mObject, mMethod, mArgument); }
    baseCallback* Clone() override { return new CB_Callback_P1(*this); }

    T* mObject;
    Value mArgument;
    Method mMethod;

private:
    template <class B>
    static void CallAs(T* object, Method method, Value& argument)
    {
        (static_cast<B*>(object)->*static_cast<R (B::*)(P)>(method))(argument);
    }
    void (*mCall)(T*, Method, Value&);
};

template <class T, class P1, class P2, class R = void>
class CB_Callback_P2 : public baseCallback {
public:
    using Method = R (T::*)(P1, P2);
    using Value1 = std::remove_cvref_t<P1>;
    using Value2 = std::remove_cvref_t<P2>;

    template <class B>
    CB_Callback_P2(T* object, R (B::*method)(P1, P2), Value1 first, Value2 second)
        : mObject(object), mFirst(std::move(first)), mSecond(std::move(second)), mMethod(method),
          mCall(&CallAs<B>) {}
    void Invoke() override { mCall(mObject, mMethod, mFirst, mSecond); }
    baseCallback* Clone() override { return new CB_Callback_P2(*this); }

    T* mObject;
    Value1 mFirst;
    Value2 mSecond;
    Method mMethod;

private:
    template <class B>
    static void CallAs(T* object, Method method, Value1& first, Value2& second)
    {
        (static_cast<B*>(object)->*static_cast<R (B::*)(P1, P2)>(method))(first, second);
    }
    void (*mCall)(T*, Method, Value1&, Value2&);
};

// Deduce the templates' arguments; the member function may be declared in a base B of T:
// MakeCallback(screen, &BaseScreen::Leave), MakeCallback(field, &FieldActions::Explode, pos).
template <class T, class B, class R>
baseCallback* MakeCallback(T* object, R (B::*method)())
{
    return new CB_Callback<T, R>(object, method);
}

template <class T, class B, class P, class R, class A>
baseCallback* MakeCallback(T* object, R (B::*method)(P), A&& argument)
{
    return new CB_Callback_P1<T, P, R>(object, method, std::forward<A>(argument));
}

template <class T, class B, class P1, class P2, class R, class A1, class A2>
baseCallback* MakeCallback(T* object, R (B::*method)(P1, P2), A1&& first, A2&& second)
{
    return new CB_Callback_P2<T, P1, P2, R>(object, method, std::forward<A1>(first),
                                            std::forward<A2>(second));
}
