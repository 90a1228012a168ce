#pragma once
#include <type_traits>
// Heap callbacks: a request to call a member function of an object, with bound arguments, later.
// Whoever holds one owns it and deletes it after invoking it, or unrun when it is dropped. A
// callback never owns its object.

class baseCallback {
public:
    virtual ~baseCallback() = default;
    virtual void Invoke() = 0;
    virtual baseCallback* Clone() = 0;
};

// The member function may belong to any base of T; the call then reaches that base's part.
template <class T, class R = void>
class CB_Callback : public baseCallback {
public:
    using Method = R (T::*)();

    CB_Callback(T* object, Method method) : mObject(object), mMethod(method) {}
    void Invoke() override { (mObject->*mMethod)(); }
    baseCallback* Clone() override { return new CB_Callback(mObject, mMethod); }

    T* mObject;
    Method mMethod;
};

template <class T, class P, class R = void>
class CB_Callback_P1 : public baseCallback {
public:
    using Method = R (T::*)(P);

    CB_Callback_P1(T* object, Method method, P argument)
        : mObject(object), mArgument(argument), mMethod(method) {}
    void Invoke() override { (mObject->*mMethod)(mArgument); }
    baseCallback* Clone() override { return new CB_Callback_P1(mObject, mMethod, mArgument); }

    T* mObject;
    std::remove_cvref_t<P> mArgument;
    Method mMethod;
};

template <class T, class P1, class P2, class R = void>
class CB_Callback_P2 : public baseCallback {
public:
    using Method = R (T::*)(P1, P2);

    CB_Callback_P2(T* object, Method method, P1 first, P2 second)
        : mObject(object), mFirst(first), mSecond(second), mMethod(method) {}
    void Invoke() override { (mObject->*mMethod)(mFirst, mSecond); }
    baseCallback* Clone() override { return new CB_Callback_P2(mObject, mMethod, mFirst, mSecond); }

    T* mObject;
    std::remove_cvref_t<P1> mFirst;
    std::remove_cvref_t<P2> mSecond;
    Method mMethod;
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
    return new CB_Callback_P1<T, P, R>(object, method, static_cast<A&&>(argument));
}

template <class T, class B, class P1, class P2, class R, class A1, class A2>
baseCallback* MakeCallback(T* object, R (B::*method)(P1, P2), A1&& first, A2&& second)
{
    return new CB_Callback_P2<T, P1, P2, R>(object, method, static_cast<A1&&>(first),
                                            static_cast<A2&&>(second));
}
