/*
 * Implements the entity tree's out-of-line parts: entity set-up, the component table's animation
 * index, transforms that fold in playing entity animations, entity-animation control, and text
 * forms for entities, components, data values, textures, materials and scenes. Components change
 * through ComponentTable::set, erase and clear, which keep the animation list in step with the
 * table. transform and position read that list; getModelTransform climbs parent links and
 * multiplies from the root down.
 */
#include "orvelt/scene.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace orvelt {

namespace detail {

// Children are linked first, then the name and components are set, and a fallback name is made;
// the transform is set last to the identity.
void initEntity(const EntityRef& entity, std::string name, const NamedComponents& components,
                const std::vector<EntityRef>& children) {
    for (const EntityRef& child : children) add(entity, child);
    entity->name = std::move(name);
    for (const auto& [componentName, component] : components) {
        setComponent(entity, componentName, component);
    }
    if (entity->name.empty()) {
        // The entity's address in decimal keeps the names of unnamed entities apart while they are
        // alive.
        entity->name = "Entity[" + std::to_string(reinterpret_cast<uintptr_t>(entity.get())) + "]";
    }
    entity->transform = Unit4;
}

void raiseInvalidConversion() { throw ObjectConversionDefect("invalid object conversion"); }

}  // namespace detail

void ComponentTable::set(std::string name, ComponentRef component) {
    table_.set(std::move(name), std::move(component));
    // Rebuilt on every set, so the animation list follows slot order even when a name's component
    // is replaced by one of another kind.
    reindex();
}

bool ComponentTable::erase(const std::string& name) {
    bool erased = table_.erase(name);
    // Only a successful removal rebuilds; erasing an absent name leaves the list as it is.
    if (erased) reindex();
    return erased;
}

void ComponentTable::clear() {
    table_.clear();
    animations_.clear();
}

void ComponentTable::reindex() {
    animations_.clear();
    for (const auto& entry : table_) {
        // Null entries are passed over; the kind tag is what makes the static_pointer_cast below
        // correct.
        if (entry.value && entry.value->kind == ComponentKind::EntityAnimation) {
            animations_.push_back(std::static_pointer_cast<EntityAnimation>(entry.value));
        }
    }
}

void add(const EntityRef& parent, const EntityRef& child) {
    child->parent = parent;
    parent->children.push_back(child);
}

void setComponent(const EntityRef& entity, const std::string& name, const ComponentRef& component) {
    // A null component is stored as null, with no back link to set.
    if (component) component->entity = entity;
    entity->components.set(name, component);
}

Mat4 transform(const Entity& entity) {
    Mat4 m = entity.transform;
    for (const auto& animation : entity.components.animations()) {
        // Multiplied on the right in table order: with animations A then B playing, the result is
        // local × A × B; stopped ones are skipped.
        if (animation->player.playing) m = m * animation->player.currentValue;
    }
    return m;
}

void setTransform(Entity& entity, const Mat4& transform) { entity.transform = transform; }

Mat4 originalTransform(const Entity& entity) { return entity.transform; }

Vec3f position(const Entity& entity) {
    // Of the last playing animation's value only the translation column enters the result,
    // so that product is taken with the column alone: the same sums, a quarter of them.
    const auto& animations = entity.components.animations();
    auto last = std::find_if(animations.rbegin(), animations.rend(),
                             [](const auto& animation) { return animation->player.playing; });
    // With no animation playing, the result is the translation column of the local transform
    // alone.
    if (last == animations.rend()) return toVec3(col(entity.transform, 3));
    Mat4 m = entity.transform;
    // last.base() - 1 is the forward position of the last playing animation, so this loop stops
    // just before it: for [A playing, B stopped, C playing], m = local × A, and the result is m ×
    // column 3 of C.
    for (auto it = animations.begin(); it != last.base() - 1; ++it) {
        if ((*it)->player.playing) m = m * (*it)->player.currentValue;
    }
    return toVec3(m * col((*last)->player.currentValue, 3));
}

Mat4 getModelTransform(const Entity& entity) {
    // Multiplied from the root down, root × … × parent × entity, without recursion so
    // that a deep tree costs no stack.
    std::vector<EntityRef> ancestors;
    // lock() is null at the root or once a parent is freed, which ends the climb; ancestors runs
    // from parent to root.
    for (EntityRef up = entity.parent.lock(); up; up = up->parent.lock()) ancestors.push_back(up);
    if (ancestors.empty()) return transform(entity);
    Mat4 m = transform(*ancestors.back());
    // i-- > 0 visits size-2 down to 0: for ancestors [parent, grand, root] this gives m = root ×
    // grand × parent.
    for (size_t i = ancestors.size() - 1; i-- > 0;) m = m * transform(*ancestors[i]);
    return m * transform(entity);
}

std::string toString(const Entity& entity) { return entity.name; }

std::string toString(const Component& component) { return component.textForm(); }

std::string toString(const ComponentRef& component) {
    // Unlike the Entity and Component overloads, a null reference throws instead of giving text.
    if (!component) throw NilAccessDefect("nil component has no text form");
    return component->textForm();
}

std::string EntityAnimation::textForm() const {
    return "Entity animation: " + orvelt::toString(player.animation);
}

std::shared_ptr<EntityAnimation> newEntityAnimation(const Animation<Mat4>& animation) {
    auto result = std::make_shared<EntityAnimation>();
    result->player = newAnimator(animation);
    // With the identity as its value, starting the animation before its first update leaves the
    // entity's transform unchanged.
    result->player.currentValue = Unit4;
    return result;
}

void start(EntityAnimation& animation) { start(animation.player); }
void stop(EntityAnimation& animation) { stop(animation.player); }

void reset(EntityAnimation& animation) {
    // Stops first, because resetPlayer alone keeps `playing`.
    stop(animation.player);
    resetPlayer(animation.player);
}

void update(EntityAnimation& animation, float dt) { advance(animation.player, dt); }

bool playing(const EntityAnimation& animation) { return animation.player.playing; }

Scene newScene(std::string name, EntityRef root) {
    Scene scene;
    scene.name = std::move(name);
    scene.root = std::move(root);
    return scene;
}

std::vector<Material> getMaterials(const Scene& scene) { return scene.materials; }

namespace {

// "{"key": value, ...}", and "{:}" for an empty table.
template <class Table>
std::string tableToString(const Table& table) {
    if (table.empty()) return "{:}";
    std::string text = "{";
    for (const auto& entry : table) {
        // Before the first entry, text holds only "{", so the separator is added from the second
        // entry on.
        if (text.size() > 1) text += ", ";
        text += quoted(entry.key) + ": " + toString(entry.value);
    }
    return text + "}";
}

std::string lowerCase(std::string text) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string toString(const DataValue& value) {
    RecordText text;
    text.rawField("thetype", toString(value.thetype));
    std::visit(
        [&](const auto& held) {
            // std::monostate has no text form, so such a value prints only its type field.
            if constexpr (!std::is_same_v<std::decay_t<decltype(held)>, std::monostate>) {
                // The field is named by the type's text in lower case.
                text.rawField(lowerCase(toString(value.thetype)), toString(held));
            }
        },
        value.value);
    return text.str();
}

std::string toString(const Texture& texture) {
    std::string image = "nil";
    // Only the image size is printed; the pixels appear as "...".
    if (texture.image) {
        image = RecordText()
                    .field("width", texture.image->width)
                    .field("height", texture.image->height)
                    .rawField("imagedata", "...")
                    .str();
    }
    std::string sampler = RecordText()
                              .field("magnification", static_cast<int32_t>(texture.sampler.magnification))
                              .field("minification", static_cast<int32_t>(texture.sampler.minification))
                              .field("wrapModeS", static_cast<int32_t>(texture.sampler.wrapModeS))
                              .field("wrapModeT", static_cast<int32_t>(texture.sampler.wrapModeT))
                              .str();
    return RecordText()
        .field("name", texture.name)
        .rawField("image", image)
        .rawField("sampler", sampler)
        .str();
}

std::string toString(const Material& material) {
    return RecordText()
        .field("name", material.name)
        .rawField("textures", tableToString(material.textures))
        .rawField("data", tableToString(material.data))
        .str();
}

std::string toString(const Scene& scene) {
    return RecordText()
        .field("name", scene.name)
        .rawField("root", scene.root ? toString(*scene.root) : "nil")
        .rawField("shaderGlobals", tableToString(scene.shaderGlobals))
        .rawField("materials", toString(scene.materials))
        .str();
}

}  // namespace orvelt
