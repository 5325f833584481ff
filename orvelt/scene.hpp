#pragma once
// The scene model: the animation player, the tree of shared entities with their named
// components, entity animations, and scenes with their shader globals and materials.
//
// Ownership runs down the tree only: an entity owns its children and its components,
// while `parent` and a component's `entity` are weak back references, so dropping the
// last reference to a root frees the whole tree.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "orvelt/animation.hpp"
#include "orvelt/core/fonttypes.hpp"
#include "orvelt/core/gpu_data.hpp"
#include "orvelt/core/imagetypes.hpp"
#include "orvelt/core/matrix.hpp"
#include "orvelt/core/vector.hpp"
#include "orvelt/support/errors.hpp"
#include "orvelt/support/hashing.hpp"
#include "orvelt/support/tables.hpp"

namespace orvelt {

// ---------------------------------------------------------------------------------------
// Animation player

template <class T>
struct AnimationPlayer {
    Animation<T> animation;
    float currentTime = 0;  // signed seconds; the position is |currentTime| / duration
    bool playing = false;
    int64_t currentDirection = 1;  // the sign with which time steps are added
    int64_t currentIteration = 0;  // runs left
    T currentValue{};
};

namespace detail {

// Forward runs its time from 0 up to duration. Backward starts at duration and runs down
// to 0, so it visits the keyframes from the last to the first. Alternate starts like
// Forward and turns at every end.
template <class T>
void rewind(AnimationPlayer<T>& player) {
    bool backward = player.animation.direction == AnimationDirection::Backward;
    player.currentTime = backward ? player.animation.duration : 0.0f;
    player.currentDirection = backward ? -1 : 1;
    player.currentIteration = player.animation.iterations;
}

}  // namespace detail

template <class T>
AnimationPlayer<T> newAnimator(const Animation<T>& animation) {
    AnimationPlayer<T> player;
    player.animation = animation;
    detail::rewind(player);
    return player;
}

// Time, direction and runs back to the start; `playing` and `currentValue` stay.
template <class T>
void resetPlayer(AnimationPlayer<T>& player) {
    detail::rewind(player);
}

template <class T>
void start(AnimationPlayer<T>& player) {
    player.playing = true;
}

template <class T>
void stop(AnimationPlayer<T>& player) {
    player.playing = false;
}

// Moves a playing player by dt seconds, then recomputes `currentValue` at the position,
// also when the player is stopped. A step longer than one run counts as exactly one run,
// so the time never leaves -duration .. duration and no more than one end passes per
// step. An animation without a positive duration reaches an end at every step and stays
// at position 0. When the last run ends the player stops at position 0.
template <class T>
void advance(AnimationPlayer<T>& player, float dt) {
    const Animation<T>& animation = player.animation;
    const float duration = animation.duration;
    const bool timed = duration > 0;
    if (player.playing) {
        const float step = timed && dt > duration ? duration : dt;
        bool atEnd = true;
        if (timed) {
            player.currentTime += static_cast<float>(player.currentDirection) * step;
            atEnd = animation.direction == AnimationDirection::Backward
                        ? player.currentTime < 0
                        : std::fabs(player.currentTime) > duration;
        }
        if (atEnd) {
            player.currentIteration -= 1;
            if (player.currentIteration <= 0 && animation.iterations != 0) {
                player.playing = false;
                detail::rewind(player);
                player.currentTime = 0;
            } else if (!timed) {
                player.currentTime = 0;
            } else {
                switch (animation.direction) {
                    case AnimationDirection::Forward:
                        player.currentTime -= duration;
                        break;
                    case AnimationDirection::Backward:
                        player.currentTime += duration;
                        break;
                    case AnimationDirection::Alternate:
                        // Back to where the step began, then one step the other way.
                        player.currentDirection = -player.currentDirection;
                        player.currentTime +=
                            static_cast<float>(2 * player.currentDirection) * step;
                        break;
                }
            }
        }
    }
    const float t = timed ? std::fabs(player.currentTime) / duration : 0.0f;
    player.currentValue = valueAt(animation, t);
}

// ---------------------------------------------------------------------------------------
// Entities and components

struct Entity;
struct EntityAnimation;

// The kinds that typed lookups ask for. A component's kind is fixed when it is made, so a
// lookup compares the tag instead of casting dynamically.
enum class ComponentKind : uint8_t { Other, Mesh, EntityAnimation };

struct Component {
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    std::weak_ptr<Entity> entity;  // the entity holding this component; does not own it
    const ComponentKind kind = ComponentKind::Other;

    // The text form, chosen by kind.
    virtual std::string textForm() const { return "Unknown Component"; }

protected:
    explicit Component(ComponentKind kind) : kind(kind) {}
};

using ComponentRef = std::shared_ptr<Component>;
using NamedComponents = std::vector<std::pair<std::string, ComponentRef>>;

// The tag that marks a component as exactly of kind K or of a kind derived from it; kinds
// without a tag of their own keep Other and are found by a dynamic cast.
template <class K>
inline constexpr ComponentKind componentKindOf = ComponentKind::Other;
template <>
inline constexpr ComponentKind componentKindOf<EntityAnimation> = ComponentKind::EntityAnimation;

// An entity's components by name, iterated in the table's slot order. Beside the table it
// keeps the entity animations among them in that same order, rebuilt at every change of
// the table, so that the walks made at every pass need no cast and no pass over empty
// slots. Entries change only through set, erase and clear, which keeps the two in step.
class ComponentTable {
public:
    using Table = HashTable<std::string, ComponentRef>;
    using const_iterator = Table::const_iterator;

    size_t len() const { return table_.len(); }
    bool empty() const { return table_.empty(); }
    bool contains(const std::string& name) const { return table_.contains(name); }
    const ComponentRef* find(const std::string& name) const { return table_.find(name); }
    // KeyError "key not found: <name>" when the name holds no component.
    const ComponentRef& operator[](const std::string& name) const { return table_[name]; }

    void set(std::string name, ComponentRef component);
    bool erase(const std::string& name);
    void clear();

    const_iterator begin() const { return table_.begin(); }
    const_iterator end() const { return table_.end(); }

    const std::vector<std::shared_ptr<EntityAnimation>>& animations() const { return animations_; }

private:
    void reindex();

    // First, next to the entity's children, which the walks read together with it.
    std::vector<std::shared_ptr<EntityAnimation>> animations_;
    Table table_;
};

struct Entity {
    Entity() = default;
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;
    virtual ~Entity() = default;

    std::string name;
    Mat4 transform{};  // local, as set by the program, without animations
    std::weak_ptr<Entity> parent;
    std::vector<std::shared_ptr<Entity>> children;  // walk and draw order
    // Iterated in slot order, which is also the order in which animations multiply in.
    ComponentTable components;
};

using EntityRef = std::shared_ptr<Entity>;

namespace detail {
void initEntity(const EntityRef& entity, std::string name, const NamedComponents& components,
                const std::vector<EntityRef>& children);

template <class K>
constexpr bool castsDynamically =
    !std::is_same_v<K, Component> && componentKindOf<K> == ComponentKind::Other;

template <class K>
bool isOfKind(const Component& component) {
    if constexpr (std::is_same_v<K, Component>) {
        return true;
    } else if constexpr (castsDynamically<K>) {
        return dynamic_cast<const K*>(&component) != nullptr;
    } else {
        return component.kind == componentKindOf<K>;
    }
}

[[noreturn]] void raiseInvalidConversion();
}  // namespace detail

// A new entity (or entity of a derived kind E) with these components and children; an
// empty name becomes "Entity[<address in decimal>]". Its transform is the identity.
template <class E = Entity>
std::shared_ptr<E> newEntity(std::string name = "", const NamedComponents& components = {},
                             const std::vector<EntityRef>& children = {}) {
    auto entity = std::make_shared<E>();
    detail::initEntity(entity, std::move(name), components, children);
    return entity;
}

// Appends child to parent's children. A child taken from another parent stays in that
// parent's children too.
void add(const EntityRef& parent, const EntityRef& child);

// Stores the component under the name, replacing the one stored there before.
void setComponent(const EntityRef& entity, const std::string& name, const ComponentRef& component);

// The component stored under the name as kind K: KeyError when the name is not there,
// ObjectConversionDefect when the component is of another kind, null when null is stored.
template <class K>
std::shared_ptr<K> getComponent(const Entity& entity, const std::string& name) {
    const ComponentRef& stored = entity.components[name];
    if (!stored) return nullptr;
    if constexpr (detail::castsDynamically<K>) {
        auto typed = std::dynamic_pointer_cast<K>(stored);
        if (!typed) detail::raiseInvalidConversion();
        return typed;
    } else {
        if (!detail::isOfKind<K>(*stored)) detail::raiseInvalidConversion();
        return std::static_pointer_cast<K>(stored);
    }
}

// The same lookup with the same errors, lending the component instead of sharing it: for
// the calls made at every pass. The pointer is valid while the entity holds the component.
template <class K>
K* borrowComponent(const Entity& entity, const std::string& name) {
    const ComponentRef& stored = entity.components[name];
    if (!stored) return nullptr;
    if (!detail::isOfKind<K>(*stored)) detail::raiseInvalidConversion();
    if constexpr (detail::castsDynamically<K>) {
        return dynamic_cast<K*>(stored.get());
    } else {
        return static_cast<K*>(stored.get());
    }
}

// The local transform times the current value of each playing animation, in table order.
Mat4 transform(const Entity& entity);
void setTransform(Entity& entity, const Mat4& transform);
Mat4 originalTransform(const Entity& entity);
// The translation of transform(entity): the position relative to the parent.
Vec3f position(const Entity& entity);
// From the entity's space to the root's: the parent's model transform times transform(entity).
Mat4 getModelTransform(const Entity& entity);

std::string toString(const Entity& entity);
std::string toString(const Component& component);
std::string toString(const ComponentRef& component);

// ---------------------------------------------------------------------------------------
// Entity animations

struct EntityAnimation : Component {
    EntityAnimation() : Component(ComponentKind::EntityAnimation) {}

    AnimationPlayer<Mat4> player;

    std::string textForm() const override;
};

// Stopped at position 0, with the identity as its current value until it is advanced.
std::shared_ptr<EntityAnimation> newEntityAnimation(const Animation<Mat4>& animation);
void start(EntityAnimation& animation);
void stop(EntityAnimation& animation);
// Stops the player and rewinds it.
void reset(EntityAnimation& animation);
void update(EntityAnimation& animation, float dt);
bool playing(const EntityAnimation& animation);

// ---------------------------------------------------------------------------------------
// Walking a tree

namespace detail {

// Whether the walk calls the visitor for any component of the entity.
template <class K>
bool hasVisits(const Entity& entity) {
    if constexpr (std::is_same_v<K, EntityAnimation>) {
        return !entity.components.animations().empty();
    } else {
        return !entity.components.empty();
    }
}

// The visitor may change the entity's table; the walk then fails when its length changed,
// as a walk over the table itself does. Each visit receives a reference of its own, not the
// table's slot, so a visit that replaces its component in the table still sees, and keeps
// alive, the one it was given until it returns.
template <class K, class Visit>
void visitComponents(const EntityRef& entity, Visit& visit) {
    if constexpr (std::is_same_v<K, EntityAnimation>) {
        const size_t length = entity->components.len();
        for (size_t i = 0; i < entity->components.animations().size(); ++i) {
            std::shared_ptr<EntityAnimation> animation = entity->components.animations()[i];
            visit(entity, animation);
            if (entity->components.len() != length) raiseTableLengthChanged();
        }
    } else {
        for (const auto& entry : entity->components) {
            if (!entry.value) continue;
            if constexpr (std::is_same_v<K, Component>) {
                const ComponentRef held = entry.value;
                visit(entity, held);
            } else if constexpr (castsDynamically<K>) {
                if (auto typed = std::dynamic_pointer_cast<K>(entry.value)) visit(entity, typed);
            } else if (entry.value->kind == componentKindOf<K>) {
                visit(entity, std::static_pointer_cast<K>(entry.value));
            }
        }
    }
}

struct WalkFrame {
    EntityRef entity;  // held, so that a visit cannot free an entity whose children are walked
    size_t next = 0;
    size_t end = 0;  // children added to the entity after its own visit are not walked
};

}  // namespace detail

// Visits the components of kind K of the tree below root (null components are skipped):
// depth-first in pre-order, an entity before its children, children in order, and an
// entity's components in its table's slot order. visit(entity, component) receives
// `const EntityRef&` and `const std::shared_ptr<K>&`. Adding or removing components of
// the entity being visited fails with the table's iteration assertion.
// An entity's children are read from its live child list, by position, after its own
// components are visited: positions 0 up to the number of children it had then (fewer
// once children are removed). Children added by the entity's own visits are walked; ones
// added later, while its children are being walked, are not; a child removed or inserted
// before the position reached shifts the rest, so that one is skipped or walked twice.
template <class K = Component, class Visit>
void walkComponents(const EntityRef& root, Visit&& visit) {
    if (!root) return;
    // Only entities that are visited or whose children are walked are held; the others
    // are looked at without touching their reference counts.
    auto enter = [&](const EntityRef& entity, std::vector<detail::WalkFrame>& frames) {
        const bool visits = detail::hasVisits<K>(*entity);
        if (!visits && entity->children.empty()) return;
        EntityRef held = entity;
        if (visits) detail::visitComponents<K>(held, visit);
        const size_t count = held->children.size();
        if (count > 0) frames.push_back({std::move(held), 0, count});
    };
    std::vector<detail::WalkFrame> frames;
    enter(root, frames);
    while (!frames.empty()) {
        detail::WalkFrame& top = frames.back();
        if (top.next >= std::min(top.end, top.entity->children.size())) {
            frames.pop_back();
            continue;
        }
        const EntityRef& child = top.entity->children[top.next++];
        enter(child, frames);
    }
}

// ---------------------------------------------------------------------------------------
// Scenes

// One value of any kind, held inline and shared with nothing: alternative i of `value` is
// the element type of DataType i, and only the alternative of `thetype` is meaningful.
struct DataValue {
    using Value = std::variant<
#define ORVELT_DATA_VALUE_ALTERNATIVE(member, element, format, descriptions) element,
        ORVELT_DATA_KINDS(ORVELT_DATA_VALUE_ALTERNATIVE)
#undef ORVELT_DATA_VALUE_ALTERNATIVE
            std::monostate>;

    DataType thetype = DataType::Float32;
    Value value = 0.0f;
};

// A texture for upload: its pixels, shared, and how it is sampled.
struct Texture {
    std::string name;
    Image image;
    TextureSampler sampler;
};

struct Material {
    std::string name;
    HashTable<std::string, Texture> textures;
    HashTable<std::string, DataValue> data;
};

// A scene is identified by its name: equal names make equal scenes, whatever their trees.
// Copies share the root entity.
struct Scene {
    std::string name;
    EntityRef root;
    HashTable<std::string, DataList> shaderGlobals;  // each list holds one value
    std::vector<Material> materials;
};

inline bool operator==(const Scene& a, const Scene& b) { return a.name == b.name; }

template <>
struct Hash<Scene> {
    uint64_t operator()(const Scene& scene) const { return Hash<std::string>{}(scene.name); }
};

Scene newScene(std::string name, EntityRef root);

// Stores a new one-value list of T's kind under the name, replacing any list there.
template <GpuElement T>
void addShaderGlobal(Scene& scene, const std::string& name, const T& value) {
    scene.shaderGlobals.set(name, newDataList(getDataType<T>()));
    setValues(scene.shaderGlobals[name], std::vector<T>{value});
}

// KeyError when the name holds no global; FieldDefect when it holds another kind (the
// list's len is 1 by then).
template <GpuElement T>
void setShaderGlobal(Scene& scene, const std::string& name, const T& value) {
    setValues(scene.shaderGlobals[name], std::vector<T>{value});
}

std::vector<Material> getMaterials(const Scene& scene);

std::string toString(const DataValue& value);
std::string toString(const Texture& texture);
std::string toString(const Material& material);
std::string toString(const Scene& scene);

}  // namespace orvelt
