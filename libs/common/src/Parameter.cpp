// Parameter: one named, typed member of a parameter collection with default, committed
// and current values, each connected to the value source it holds.
#include "internal/ov/common/Parameter.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "internal/ov/common/IInputArchive.h"
#include "internal/ov/common/IOutputArchive.h"
#include "internal/ov/common/ImplementInterface.h"
#include "ov/common/api/CommonObjects.h"
#include "ov/common/api/IInterface.h"
#include "ov/common/api/abi/IArchive.h"
#include "ov/common/api/abi/ISerializable.h"
#include "ov/common/api/abi/IVariant.h"

namespace ov::common::abi::impl_1_3s {

namespace {

constexpr bool IsSelector(int32_t selector) noexcept {
    return static_cast<uint32_t>(selector) <= static_cast<uint32_t>(IParameter::DEFAULT_VALUE);
}

}  // namespace

class Parameter final
    : public ImplementInterface<Parameter,
                                common::detail::InterfaceList<IParameter, IParameterExt, ISerializable>,
                                RefCountingDisabled> {
public:
    static constexpr std::string_view ClassNameString = "ov::common::Parameter";

    // Every failing step throws Exception with the text of the failing call; a failure
    // after a value source was connected disconnects it again first.
    Parameter(std::string_view name, DataType dataType, const std::optional<Uuid>& valueSourceId,
              IParameterCollection* collection, uint64_t index, IVariant* defaultValue,
              IParameterChangeHandler* changeHandler, Transient transient)
        : m_name(name),
          m_collection(collection),
          m_changeHandler(changeHandler),
          m_valueSourceId(valueSourceId),
          m_dataType(dataType),
          m_index(index),
          m_modified(false),
          m_transient(transient) {
        OV_CHECK_STATUS(defaultValue->MakeCopy(m_defaultValue.Put()));
        OV_CHECK_STATUS(m_defaultValue->Clone(m_currentValue.PutInterface()));
        OV_CHECK_STATUS(m_defaultValue->Clone(m_committedValue.PutInterface()));
        try {
            OV_CHECK_STATUS(ConnectValueSource(IParameter::CURRENT_VALUE));
            OV_CHECK_STATUS(ConnectValueSource(IParameter::COMMITTED_VALUE));
            OV_CHECK_STATUS(ConnectValueSource(IParameter::DEFAULT_VALUE));
        } catch (...) {
            DisconnectAll();
            throw;
        }
    }

    // Every value source this parameter holds is disconnected before the values go, so
    // a value source that outlives its owner never reaches a destroyed parameter. The
    // values are then released current, committed, default (reverse member order).
    ~Parameter() override { DisconnectAll(); }

    // IParameter

    Status GetName(const char** text, size_t* length) noexcept override {
        if (text == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *text = m_name.data();
        if (length != nullptr) *length = m_name.size();
        return STATUS_OK;
    }

    Status GetType(DataType* dataType, DataType* valueSourceType) noexcept override {
        if (dataType != nullptr) *dataType = m_dataType;
        if (valueSourceType != nullptr) GetValueSourceType(valueSourceType);
        return STATUS_OK;
    }

    Status GetValueSourceType(DataType* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = m_valueSourceId ? TYPE_INTERFACE : TYPE_VOID;
        return STATUS_OK;
    }

    Status GetCollection(IParameterCollection** out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = m_collection;
        return STATUS_OK;
    }

    // True when the selected value is a plain value of the parameter's own type.
    Status HasUniformValue(int32_t selector, bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = false;
        if (!IsSelector(selector)) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&]() -> Status {
            DataType type = TYPE_VOID;
            const Status status = ValueOf(selector)->GetType(&type);
            if (status != STATUS_OK) return status;
            *out = type != TYPE_VOID && type == m_dataType;
            return STATUS_OK;
        });
    }

    // True when the selected value is an interface value (also a null one) fit to drive
    // this parameter.
    Status HasValueSource(int32_t selector, bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = false;
        if (!m_valueSourceId) return STATUS_OK;
        if (!IsSelector(selector)) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&]() -> Status {
            IVariant* value = ValueOf(selector);
            if (value == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
            DataType type = TYPE_VOID;
            Status status = value->GetType(&type);
            if (status != STATUS_OK) return status;
            if (type != TYPE_INTERFACE) return STATUS_OK;
            InterfaceRef<IInterface> object;
            status = value->GetInterfacePointer(object.Put());
            if (status != STATUS_OK) return status;
            if (!object) {
                *out = true;
                return STATUS_OK;
            }
            bool supported = false;
            status = object->SupportsInterface(*m_valueSourceId, &supported);
            if (status != STATUS_OK) return status;
            *out = supported;
            return STATUS_OK;
        });
    }

    Status GetValue(IVariant* value) noexcept override { return CopyValueInto(value, m_currentValue.Get()); }

    Status SetValue(const IVariant* value) noexcept override {
        return GuardedCall([&]() -> Status {
            IVariant* source = const_cast<IVariant*>(value);
            if (source == nullptr || !IsCompatible(source) || HoldsOwnCollection(source))
                return STATUS_ERROR_INVALID_ARGUMENT;
            Status status = DisconnectValueSource(IParameter::CURRENT_VALUE);
            if (status != STATUS_OK) return status;
            status = m_currentValue->CopyFrom(source);
            if (status != STATUS_OK) {
                // The old value stayed in place: it keeps its connection.
                ConnectValueSource(IParameter::CURRENT_VALUE);
                return status;
            }
            status = ConnectValueSource(IParameter::CURRENT_VALUE);
            if (status != STATUS_OK) return status;
            SetModified(true);
            if (m_changeHandler != nullptr) {
                bool commitNow = true;
                status = m_changeHandler->OnParameterChanged(m_collection, this, &commitNow);
                // A failing handler does not hold the change back.
                if (status == STATUS_OK && !commitNow) return STATUS_OK;
            }
            status = CommitValue();
            if (status != STATUS_OK) return status;
            if (m_changeHandler != nullptr) return m_changeHandler->OnParameterCommitted(m_collection, this);
            return STATUS_OK;
        });
    }

    Status GetCommittedValue(IVariant* value) noexcept override {
        return CopyValueInto(value, m_committedValue.Get());
    }

    Status GetDefaultValue(IVariant* value) noexcept override {
        return CopyValueInto(value, m_defaultValue.Get());
    }

    Status IsSetToDefaultValue(bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = true;
        return STATUS_OK;
    }

    Status ResetValueToDefault() noexcept override { return SetValue(m_defaultValue.Get()); }

    Status GetIndex(uint64_t* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = m_index;
        return STATUS_OK;
    }

    Status IsModified(bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = m_modified;
        return STATUS_OK;
    }

    // Modified, or holding a value source that has changes of its own.
    Status HasChanges(bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = false;
        if (m_modified) {
            *out = true;
            return STATUS_OK;
        }
        return GuardedCall([&]() -> Status {
            if (!m_valueSourceId || !IsInterfaceValue(m_currentValue.Get()) ||
                !IsCompatible(m_currentValue.Get()))
                return STATUS_OK;
            InterfaceRef<IInterface> object;
            const Status status = m_currentValue->GetInterfacePointer(object.Put());
            if (status != STATUS_OK) return status;
            const auto source = InterfaceRef<IValueSource>::TryQueryFrom(object.Get());
            if (!source) return STATUS_OK;
            return source->HasChanges(out);
        });
    }

    Status GetDescription(const char** text, size_t* length) noexcept override {
        if (text == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *text = nullptr;
        if (length != nullptr) *length = 0;
        return STATUS_OK;
    }

    Status HasRange(bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = false;
        return STATUS_OK;
    }

    Status Reserved25() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status Reserved26() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }
    Status Reserved27() noexcept override { return STATUS_ERROR_NOT_IMPLEMENTED; }

    Status Destroy() noexcept override {
        delete this;
        return STATUS_OK;
    }

    // IParameterExt

    // The value source held as current value commits its own parameters first; then a
    // modified current value becomes the committed one.
    Status Commit() noexcept override {
        return GuardedCall([&]() -> Status {
            if (m_valueSourceId && IsInterfaceValue(m_currentValue.Get()) &&
                IsCompatible(m_currentValue.Get())) {
                InterfaceRef<IInterface> object;
                if (m_currentValue->GetInterfacePointer(object.Put()) == STATUS_OK && object) {
                    const auto connection = InterfaceRef<IValueSourceConnection>::TryQueryFrom(object.Get());
                    if (connection) connection->Commit(this);
                }
            }
            return m_modified ? CommitValue() : STATUS_OK;
        });
    }

    Status SetModified(bool modified) noexcept override {
        m_modified = modified;
        return STATUS_OK;
    }

    Status ForwardToChangeHandler(IParameterCollection* collection, IParameter* parameter,
                                  bool* commitNow) noexcept override {
        if (m_changeHandler == nullptr) return STATUS_OK;
        return m_changeHandler->OnParameterChanged(collection, parameter, commitNow);
    }

    // ISerializable

    // Writes the current value as a Variant record under the parameter's name. Transient
    // parameters are skipped by their collection, not here.
    Status Serialize(v1_3s::IOutputArchive* archive) noexcept override {
        if (archive == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&]() -> Status {
            OutputArchiveHandle output(archive, Borrow);
            if (!output.IsCurrentObject()) return STATUS_ERROR_INVALID_OPERATION;
            output.AddVariant(m_name, m_currentValue.Get());
            return STATUS_OK;
        });
    }

    // Reads the member named like the parameter into the current value; a missing or
    // incompatible value answers 1 and leaves the parameter as it was. The committed value
    // and the modified flag are left alone.
    Status Deserialize(v1_3s::IInputArchive* archive) noexcept override {
        if (archive == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        return GuardedCall([&]() -> Status {
            InputArchiveHandle input(archive, Borrow);
            if (!input.IsCurrentObject()) return STATUS_ERROR_INVALID_OPERATION;
            InterfaceRef<IInterface> created(CreateCommonObject(IVariant::InterfaceId));
            const auto value = InterfaceRef<IVariant>::QueryFrom(created.Get());
            if (!value) return STATUS_ERROR;
            input.GetVariant(m_name, value.Get());  // a failure throws: 1
            if (!IsCompatible(value.Get())) return STATUS_ERROR;
            // The old current value lets go of its value source before it is replaced.
            DisconnectValueSource(IParameter::CURRENT_VALUE);
            m_currentValue->MoveFrom(value.Get());
            // The new value, or the old one again when the move failed and left it in place.
            ConnectValueSource(IParameter::CURRENT_VALUE);
            return STATUS_OK;
        });
    }

    Status IsTransient(bool* out) noexcept override {
        if (out == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        *out = m_transient == Transient::Yes;
        return STATUS_OK;
    }

private:
    // The value a selector names; an unknown selector throws (callers test it first).
    IVariant* ValueOf(int32_t selector) const {
        switch (selector) {
            case IParameter::CURRENT_VALUE:
                return m_currentValue.Get();
            case IParameter::COMMITTED_VALUE:
                return m_committedValue.Get();
            case IParameter::DEFAULT_VALUE:
                return m_defaultValue.Get();
            default:
                ThrowException(STATUS_ERROR, "STATUS_ERROR", __FILE__, __LINE__);
        }
    }

    static Status CopyValueInto(IVariant* target, IVariant* value) noexcept {
        if (target == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        return target->CopyFrom(value);
    }

    static bool IsInterfaceValue(IVariant* value) noexcept {
        DataType type = TYPE_VOID;
        return value->GetType(&type) == STATUS_OK && type == TYPE_INTERFACE;
    }

    // An interface value fits when the parameter takes value sources and the object (if
    // any) supports the value-source interface; a plain value fits when it is of the
    // parameter's own type. A failing query counts as not fitting.
    bool IsCompatible(IVariant* value) const {
        DataType type = TYPE_VOID;
        if (value->GetType(&type) != STATUS_OK) return false;
        if (type != TYPE_INTERFACE) return m_dataType != TYPE_VOID && type == m_dataType;
        if (!m_valueSourceId) return false;
        InterfaceRef<IInterface> object;
        if (value->GetInterfacePointer(object.Put()) != STATUS_OK) return false;
        if (!object) return true;
        bool supported = false;
        return object->SupportsInterface(*m_valueSourceId, &supported) == STATUS_OK && supported;
    }

    // Whether an interface value holds this parameter's own collection, or an object that
    // holds it through any value of its parameters (directly or further down). Taking it
    // would make the values a cycle: change notifications, commits and HasChanges would
    // recurse without end and the objects would keep each other alive. The holdings are
    // walked, not the owners, since a value whose connection was refused is held without
    // being owned. The walk visits each object once.
    bool HoldsOwnCollection(IVariant* value) const {
        if (m_collection == nullptr || !IsInterfaceValue(value)) return false;
        InterfaceRef<IInterface> first;
        if (value->GetInterfacePointer(first.Put()) != STATUS_OK || !first) return false;
        const IInterface* target = IdentityOf(m_collection);
        std::vector<InterfaceRef<IInterface>> pending;
        pending.push_back(std::move(first));
        // The visited objects are kept referenced, so no address is reused during the walk.
        std::vector<InterfaceRef<IInterface>> visitedObjects;
        std::unordered_set<const IInterface*> visited;
        const InterfaceRef<IVariant> scratch = NewVariant();
        constexpr Status (IParameter::*reads[])(IVariant*) noexcept = {
            &IParameter::GetValue, &IParameter::GetCommittedValue, &IParameter::GetDefaultValue};
        while (!pending.empty()) {
            InterfaceRef<IInterface> object = std::move(pending.back());
            pending.pop_back();
            const IInterface* identity = IdentityOf(object.Get());
            if (identity == target) return true;
            if (!visited.insert(identity).second) continue;
            const auto collection = InterfaceRef<IParameterCollection>::TryQueryFrom(object.Get());
            visitedObjects.push_back(std::move(object));
            uint64_t count = 0;
            if (!collection || collection->GetParameterCount(&count) != STATUS_OK) continue;
            for (uint64_t index = 0; index < count; ++index) {
                IParameter* parameter = nullptr;
                if (collection->GetParameter(index, &parameter) != STATUS_OK || parameter == nullptr) continue;
                // Only parameters that take value sources hold objects (and large arrays
                // are not copied for nothing).
                DataType sourceType = TYPE_VOID;
                if (parameter->GetValueSourceType(&sourceType) != STATUS_OK || sourceType != TYPE_INTERFACE)
                    continue;
                for (const auto read : reads) {
                    if ((parameter->*read)(scratch.Get()) != STATUS_OK || !IsInterfaceValue(scratch.Get()))
                        continue;
                    InterfaceRef<IInterface> held;
                    if (scratch->GetInterfacePointer(held.Put()) == STATUS_OK && held)
                        pending.push_back(std::move(held));
                }
            }
        }
        return false;
    }

    static InterfaceRef<IVariant> NewVariant() {
        const InterfaceRef<IInterface> created(CreateCommonObject(IVariant::InterfaceId));
        auto variant = InterfaceRef<IVariant>::QueryFrom(created.Get());
        if (!variant) ThrowException(STATUS_ERROR, "STATUS_ERROR", __FILE__, __LINE__);
        return variant;
    }

    // The main face of an object: the same pointer for every face of it.
    static const IInterface* IdentityOf(IInterface* face) {
        const auto main = InterfaceRef<IInterface>::TryQueryFrom(face);
        return main.Get();
    }

    // The connection face of the value source a value holds; no connection for plain
    // values and null interface values.
    Status GetValueSourceConnection(IVariant* value, InterfaceRef<IValueSourceConnection>& connection) const {
        connection.Reset();
        if (value == nullptr) return STATUS_ERROR_INVALID_ARGUMENT;
        DataType type = TYPE_VOID;
        Status status = value->GetType(&type);
        if (status != STATUS_OK) return status;
        if (type != TYPE_INTERFACE) return STATUS_OK;
        if (!m_valueSourceId) return STATUS_ERROR_INVALID_ARGUMENT;
        InterfaceRef<IInterface> object;
        status = value->GetInterfacePointer(object.Put());
        if (status != STATUS_OK) return status;
        if (!object) return STATUS_OK;
        bool supported = false;
        status = object->SupportsInterface(*m_valueSourceId, &supported);
        if (status != STATUS_OK) return status;
        if (!supported) return STATUS_ERROR_INVALID_ARGUMENT;
        connection = InterfaceRef<IValueSourceConnection>::TryQueryFrom(object.Get());
        return connection ? STATUS_OK : STATUS_ERROR;
    }

    Status ConnectValueSource(int32_t selector) {
        InterfaceRef<IValueSourceConnection> connection;
        const Status status = GetValueSourceConnection(ValueOf(selector), connection);
        if (status != STATUS_OK || !connection) return status;
        return connection->Connect(this, selector);
    }

    // A value source that answers it is not connected to this parameter under the selector
    // (4: unconnected, 3: another owner or another selector) has nothing to let go: such a
    // value is held without a connection after its Connect was refused, and it must not
    // keep the parameter from taking another value.
    Status DisconnectValueSource(int32_t selector) {
        InterfaceRef<IValueSourceConnection> connection;
        const Status status = GetValueSourceConnection(ValueOf(selector), connection);
        if (status != STATUS_OK || !connection) return status;
        const Status disconnected = connection->Disconnect(this, selector);
        if (disconnected == STATUS_ERROR_INVALID_OPERATION || disconnected == STATUS_ERROR_INVALID_ARGUMENT)
            return STATUS_OK;
        return disconnected;
    }

    // Ends every connection of the three values, whatever their state.
    void DisconnectAll() noexcept {
        for (const int32_t selector :
             {IParameter::CURRENT_VALUE, IParameter::COMMITTED_VALUE, IParameter::DEFAULT_VALUE}) {
            GuardedCall([&] { return DisconnectValueSource(selector); });
        }
    }

    Status CommitValue() {
        Status status = DisconnectValueSource(IParameter::COMMITTED_VALUE);
        if (status != STATUS_OK) return status;
        status = m_committedValue->CopyFrom(m_currentValue.Get());
        if (status != STATUS_OK) {
            ConnectValueSource(IParameter::COMMITTED_VALUE);  // the old value stayed in place
            return status;
        }
        status = ConnectValueSource(IParameter::COMMITTED_VALUE);
        if (status != STATUS_OK) return status;
        m_modified = false;
        return STATUS_OK;
    }

    std::string m_name;
    InterfaceRef<IVariant> m_defaultValue;
    InterfaceRef<IVariant> m_committedValue;
    InterfaceRef<IVariant> m_currentValue;
    IParameterCollection* m_collection;        // not counted
    IParameterChangeHandler* m_changeHandler;  // not counted, may be null
    std::optional<Uuid> m_valueSourceId;
    DataType m_dataType;
    uint64_t m_index;
    bool m_modified;
    Transient m_transient;
};

IParameter* CreateParameter(std::string_view name, DataType dataType,
                            const std::optional<Uuid>& valueSourceId, IParameterCollection* collection,
                            uint64_t index, IVariant* defaultValue, IParameterChangeHandler* changeHandler,
                            Transient transient) noexcept {
    if (name.empty() || defaultValue == nullptr) return nullptr;
    try {
        return new Parameter(name, dataType, valueSourceId, collection, index, defaultValue, changeHandler,
                             transient);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace ov::common::abi::impl_1_3s
