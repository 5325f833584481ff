/*
 * Exercises the scene graph: entities that own their child entities and a name-keyed component
 * table, entity animations whose playing values multiply into an entity's transform, model
 * transforms composed from the root down, component walks over a tree, and scenes with their
 * shader globals, materials and text forms. An entity's transform is its local matrix times the
 * current value of each playing animation, taken in the table's slot order. getModelTransform
 * stacks the ancestors' transforms from the root down. walkComponents visits entities in pre-order
 * and asserts if a component table changes length during the visit. Scenes compare and hash by
 * name alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "orvelt/mesh.hpp"
#include "orvelt/scene.hpp"

#include "testing/expected_errors.hpp"
#include "testing/printers.hpp"

using namespace orvelt;
using orvelt::testing::raised;

namespace {

// Compares all sixteen elements within 1e-6 and names the failing index; float quarter turns leave
// tiny residues, so exact matrix equality would fail where these cases use it.
void expectNear(const Mat4& actual, const Mat4& expected) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "element " << i;
}

// Two keyframes from Unit4 to `to`, one second, endless; advanced by dt it holds the blend.
std::shared_ptr<EntityAnimation> animationTowards(const Mat4& to, float dt) {
    auto animation = newEntityAnimation(newAnimation<Mat4>(
        {keyframe(0.0f, Unit4, Ease::Linear, Ease::None), keyframe(1.0f, to, Ease::Linear, Ease::None)},
        1.0f, AnimationDirection::Forward, 0));
    // Starting before the update matters: ResetStopsAndRewinds shows that updating a stopped
    // animation leaves its value at the identity.
    start(*animation);
    update(*animation, dt);
    return animation;
}

}  // namespace

TEST(Entity, NewEntityNamesAndWiresItsParts) {
    auto child = newEntity("child");
    auto first = std::make_shared<Component>();
    auto second = std::make_shared<Component>();
    auto third = std::make_shared<Component>();
    // An empty name asks newEntity to generate one; the two "x" pairs show that duplicate keys
    // collapse, and the child list wires the child's parent link.
    auto entity = newEntity("", {{"x", first}, {"y", second}, {"x", third}}, {child});

    const std::string& name = entity->name;
    // The shortest generated form is "Entity[" plus one digit plus "]", nine characters, hence
    // more than eight.
    ASSERT_GT(name.size(), 8u);
    EXPECT_EQ(name.substr(0, 7), "Entity[");
    EXPECT_EQ(name.back(), ']');
    EXPECT_TRUE(std::all_of(name.begin() + 7, name.end() - 1, ::isdigit)) << name;
    // A second generated name differs from the first, so the digits are not a fixed value.
    EXPECT_NE(newEntity()->name, name);
    EXPECT_EQ(toString(*child), "child");

    // The parent is held as a weak pointer and locks back to the entity while the test keeps it
    // alive.
    EXPECT_EQ(child->parent.lock(), entity);
    EXPECT_EQ(entity->children, std::vector<EntityRef>{child});
    // A later pair under the same name replaces the earlier one.
    EXPECT_EQ(entity->components.len(), 2u);
    EXPECT_EQ(entity->components["x"], third);
    // The winning component and the other survivor both point back to the entity.
    EXPECT_EQ(third->entity.lock(), entity);
    EXPECT_EQ(second->entity.lock(), entity);

    // A new entity starts at the identity, and with no animations both transform() and
    // originalTransform() return it unchanged.
    EXPECT_EQ(entity->transform, Unit4);
    EXPECT_EQ(transform(*entity), Unit4);
    EXPECT_EQ(originalTransform(*entity), Unit4);
    setTransform(*entity, translate3d(1, 2, 3));
    // position reads the translation part of the entity's transform.
    EXPECT_EQ(position(*entity), (Vec3f{1, 2, 3}));
}

TEST(Entity, AddAndReplaceComponents) {
    auto root = newEntity("root");
    auto a = newEntity("a");
    auto b = newEntity("b");
    add(root, a);
    // Nothing stops moving an entity under a second parent; the first keeps it listed.
    add(b, a);
    // root still lists a even though a's parent link now names b.
    EXPECT_EQ(root->children, std::vector<EntityRef>{a});
    EXPECT_EQ(a->parent.lock(), b);

    auto before = std::make_shared<Component>();
    auto after = std::make_shared<Component>();
    setComponent(a, "c", before);
    setComponent(b, "c", after);
    // The last setComponent decides the back reference, so after moves the table of a and the
    // entity link of after agree.
    setComponent(a, "c", after);
    EXPECT_EQ(a->components["c"], after);
    EXPECT_EQ(after->entity.lock(), a);
    EXPECT_EQ(before->entity.lock(), a);  // the replaced component keeps its back reference
}

TEST(Entity, PlayingAnimationsMultiplyIntoTheTransform) {
    const Mat4 local = translate3d(1, 2, 3);
    auto entity = newEntity("e");
    setTransform(*entity, local);

    // Started but never advanced: the identity.
    auto fresh = newEntityAnimation(newAnimation<Mat4>(
        {keyframe(0.0f, scale3d(2, 2, 2), Ease::Linear, Ease::None),
         keyframe(1.0f, scale3d(3, 3, 3), Ease::Linear, Ease::None)},
        1.0f, AnimationDirection::Forward, 1));
    start(*fresh);
    setComponent(entity, "fresh", fresh);
    EXPECT_EQ(transform(*entity), local);

    auto spin = animationTowards(rotate3d(1.0f, Z), 0.5f);
    setComponent(entity, "spin", spin);
    // The half-way value is read back from the player rather than computed, so the check does not
    // depend on the easing arithmetic.
    const Mat4 a = spin->player.currentValue;
    EXPECT_EQ(transform(*entity), local * a);
    EXPECT_EQ(originalTransform(*entity), local);
    // The position reads the animated transform's translation.
    auto moved = animationTowards(translate3d(0, 0, 4), 0.5f);
    setComponent(entity, "move", moved);
    stop(*spin);
    // Only fresh (still the identity) and moved play here; moved is half-way from the identity to
    // a z shift of 4, a shift of 2, so local (1, 2, 3) times it puts the position at (1, 2, 5).
    EXPECT_EQ(position(*entity), (Vec3f{1, 2, 5}));

    // Several playing animations multiply in the table's slot order.
    start(*spin);
    // Builds the expected product in table iteration order; each entry is an animation, so the
    // cast never yields null, and the order matters because the rotation and the translation do
    // not commute.
    Mat4 expected = local;
    for (auto& entry : entity->components) {
        auto animation = std::dynamic_pointer_cast<EntityAnimation>(entry.value);
        if (playing(*animation)) expected = expected * animation->player.currentValue;
    }
    EXPECT_EQ(transform(*entity), expected);

    stop(*spin);
    stop(*moved);
    stop(*fresh);
    // With every animation stopped, the transform falls back to the local matrix alone.
    EXPECT_EQ(transform(*entity), local);
}

TEST(EntityAnimation, ResetStopsAndRewinds) {
    auto animation = animationTowards(translate3d(0, 4, 0), 0.25f);
    EXPECT_TRUE(playing(*animation));
    // The helper advanced this animation by 0.25 seconds after starting it.
    EXPECT_FLOAT_EQ(animation->player.currentTime, 0.25f);
    reset(*animation);
    EXPECT_FALSE(playing(*animation));
    EXPECT_EQ(animation->player.currentTime, 0.0f);
    // Updating after reset leaves the value at the identity, so a reset animation does not advance
    // until started again.
    update(*animation, 0.5f);
    EXPECT_EQ(animation->player.currentValue, Unit4);
}

TEST(Entity, ModelTransformComposesFromTheRootDown) {
    struct Case {
        const char* what;
        Mat4 parent;
        Vec3f expectedOrigin;
    };
    // A quarter turn in radians, as a float.
    const float quarter = 1.5707964f;
    // Turning (0, 1, 0) a quarter about Z gives (-1, 0, 0); shifting that by +1 in x then lands on
    // the origin; the root adds 7 in z in every case.
    const std::vector<Case> cases{
        {"shifted parent", translate3d(1, 0, 0), {1, 1, 0}},
        {"turned parent", rotate3d(quarter, Z), {-1, 0, 0}},
        {"shifted then turned", translate3d(1, 0, 0) * rotate3d(quarter, Z), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto child = newEntity("child");
        auto parent = newEntity("parent", {}, {child});
        auto root = newEntity("root", {}, {parent});
        setTransform(*root, translate3d(0, 0, 7));
        setTransform(*parent, c.parent);
        setTransform(*child, translate3d(0, 1, 0));
        Mat4 model = getModelTransform(*child);
        expectNear(model, translate3d(0, 0, 7) * c.parent * translate3d(0, 1, 0));
        // The child's own origin carried into world space by the full model matrix.
        Vec3f origin = model * Vec3f{0, 0, 0};
        EXPECT_NEAR(origin[0], c.expectedOrigin[0], 1e-6f);
        EXPECT_NEAR(origin[1], c.expectedOrigin[1], 1e-6f);
        // Every case puts the origin at z = 7, since only the root's shift touches z.
        EXPECT_NEAR(origin[2], 7.0f, 1e-6f);
        EXPECT_EQ(position(*child), (Vec3f{0, 1, 0}));  // relative to the parent only
        // The root has no parent, so its model transform is just its own transform.
        EXPECT_EQ(getModelTransform(*root), translate3d(0, 0, 7));
    }
}

TEST(Entity, ModelTransformOfADeepChainMultipliesTheAncestorsInTreeOrder) {
    // No two of these commute, so any other order of the factors gives another matrix.
    const float quarter = 1.5707964f;
    const Mat4 rootT = rotate3d(quarter, Vec3f{1, 0, 0});
    const Mat4 upperT = scale3d(2, 3, 1);
    const Mat4 lowerT = translate3d(1, 0, 0);
    const Mat4 leafT = rotate3d(quarter, Z);
    auto leaf = newEntity("leaf");
    auto lower = newEntity("lower", {}, {leaf});
    auto upper = newEntity("upper", {}, {lower});
    auto root = newEntity("root", {}, {upper});
    setTransform(*root, rootT);
    setTransform(*upper, upperT);
    setTransform(*lower, lowerT);
    setTransform(*leaf, leafT);

    // The root's factor stands leftmost, so when applied to a point the leaf's own transform acts
    // first and the root's acts last.
    expectNear(getModelTransform(*leaf), rootT * upperT * lowerT * leafT);
    expectNear(getModelTransform(*lower), rootT * upperT * lowerT);
    Vec3f point = getModelTransform(*leaf) * Vec3f{0, 1, 0};
    Vec3f unit = getModelTransform(*leaf) * Vec3f{1, 0, 0};
    // (0, 1, 0) is turned to (-1, 0, 0) and shifted to the origin, which the rest keeps.
    EXPECT_NEAR(point[0], 0.0f, 1e-6f);
    EXPECT_NEAR(point[1], 0.0f, 1e-6f);
    EXPECT_NEAR(point[2], 0.0f, 1e-6f);
    // (1, 0, 0) is turned to (0, 1, 0), shifted to (1, 1, 0), scaled to (2, 3, 0) and
    // turned to (2, 0, 3).
    EXPECT_NEAR(unit[0], 2.0f, 1e-6f);
    EXPECT_NEAR(unit[1], 0.0f, 1e-5f);
    EXPECT_NEAR(unit[2], 3.0f, 1e-6f);
}

TEST(Entity, TypedLookup) {
    auto animation = animationTowards(Unit4, 0.0f);
    auto other = std::make_shared<Component>();
    // The "none" slot holds a null component so that the typed lookup can be checked on an empty
    // slot.
    auto entity = newEntity("e", {{"spin", animation}, {"other", other}, {"none", nullptr}});
    EXPECT_EQ(getComponent<EntityAnimation>(*entity, "spin"), animation);
    // Asking for the base Component kind returns the same animation pointer.
    EXPECT_EQ(getComponent<Component>(*entity, "spin"), animation);
    // A null slot yields null rather than an error.
    EXPECT_EQ(getComponent<EntityAnimation>(*entity, "none"), nullptr);
    // A missing key raises a KeyError naming it, while a present key of the wrong kind raises a
    // conversion defect instead.
    EXPECT_EQ(raised([&] { getComponent<EntityAnimation>(*entity, "missing"); }),
              "KeyError: key not found: missing");
    EXPECT_EQ(raised([&] { getComponent<EntityAnimation>(*entity, "other"); }),
              "ObjectConversionDefect: invalid object conversion");
}

// Kinds the engine has no tag for, and kinds derived from tagged ones.
struct Marker : Component {};
struct SpecialMesh : Mesh {};
struct SpecialAnimation : EntityAnimation {};

TEST(Entity, TypedLookupByKind) {
    // rect() supplies an ordinary mesh component.
    auto mesh = rect();
    auto special = std::make_shared<SpecialMesh>();
    auto marker = std::make_shared<Marker>();
    auto derived = std::make_shared<SpecialAnimation>();
    auto entity = newEntity("e", {{"mesh", mesh}, {"special", special}, {"marker", marker},
                                  {"derived", derived}});

    EXPECT_EQ(getComponent<Mesh>(*entity, "mesh"), mesh);
    // A kind derived from a tagged one is found through the base lookup as well as through its own
    // type.
    EXPECT_EQ(getComponent<Mesh>(*entity, "special"), special);
    EXPECT_EQ(getComponent<SpecialMesh>(*entity, "special"), special);
    EXPECT_EQ(getComponent<Marker>(*entity, "marker"), marker);
    EXPECT_EQ(getComponent<EntityAnimation>(*entity, "derived"), derived);
    // borrowComponent gives the raw pointer of the stored component and takes no share of
    // ownership.
    EXPECT_EQ(borrowComponent<Mesh>(*entity, "special"), special.get());
    EXPECT_EQ(borrowComponent<Marker>(*entity, "marker"), marker.get());

    // A wrong kind fails alike through both lookups; so does a missing name.
    const std::vector<std::function<void()>> wrong = {
        [&] { getComponent<Mesh>(*entity, "marker"); },
        [&] { getComponent<EntityAnimation>(*entity, "mesh"); },
        [&] { getComponent<SpecialMesh>(*entity, "mesh"); },
        [&] { getComponent<Marker>(*entity, "mesh"); },
        [&] { borrowComponent<EntityAnimation>(*entity, "special"); },
        [&] { borrowComponent<SpecialMesh>(*entity, "mesh"); },
    };
    // The index in the failure message identifies which of the six lookups did not raise.
    for (size_t i = 0; i < wrong.size(); ++i) {
        EXPECT_EQ(raised(wrong[i]), "ObjectConversionDefect: invalid object conversion") << i;
    }
    EXPECT_EQ(raised([&] { borrowComponent<Mesh>(*entity, "gone"); }), "KeyError: key not found: gone");
    setComponent(entity, "none", nullptr);
    // Borrowing from a null slot returns nullptr, as getComponent does.
    EXPECT_EQ(borrowComponent<Mesh>(*entity, "none"), nullptr);
}

// The transform follows every change of the component table: an animation added, replaced
// by another kind under its name, replaced by another animation, erased, cleared.
TEST(Entity, TransformFollowsTheComponentTable) {
    const Mat4 local = translate3d(1, 2, 3);
    auto entity = newEntity("e");
    setTransform(*entity, local);
    auto spin = animationTowards(rotate3d(1.0f, Z), 0.5f);
    auto lift = animationTowards(translate3d(0, 4, 0), 0.25f);
    // Recomputes the product independently of transform(), through raw dynamic_cast and the
    // player's playing flag, so any missed table change shows up as a mismatch.
    auto expected = [&] {
        Mat4 m = local;
        for (const auto& entry : entity->components) {
            auto* animation = dynamic_cast<const EntityAnimation*>(entry.value.get());
            if (animation && animation->player.playing) m = m * animation->player.currentValue;
        }
        return m;
    };
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(transform(*entity), expected());
        const Mat4 m = transform(*entity);
        // Elements 3, 7 and 11 hold the translation in this matrix layout, so position must track
        // the animated transform.
        EXPECT_EQ(position(*entity), (Vec3f{m[3], m[7], m[11]}));
    };

    setComponent(entity, "spin", spin);
    check("one animation");
    EXPECT_NE(transform(*entity), local);
    setComponent(entity, "lift", lift);
    setComponent(entity, "mesh", rect());
    check("two animations and a mesh");
    // Putting a mesh under "spin" removes the rotation's factor from the product.
    setComponent(entity, "spin", rect());
    check("an animation replaced by a mesh");
    // Only lift is still an animation, so the transform is the local matrix times lift's value.
    EXPECT_EQ(transform(*entity), local * lift->player.currentValue);
    // The spin animation returns under another name, taking that name's slot in the table order.
    setComponent(entity, "mesh", spin);
    check("a mesh replaced by an animation");
    stop(*lift);
    check("the last of them stopped");
    // lift is restarted before it is erased, so the erase has to drop a playing animation's
    // factor, not merely a stopped one.
    start(*lift);
    EXPECT_TRUE(entity->components.erase("lift"));
    // A second erase of the same name finds nothing and returns false.
    EXPECT_FALSE(entity->components.erase("lift"));
    check("an animation erased");
    entity->components.clear();
    check("the table cleared");
    EXPECT_EQ(transform(*entity), local);
    // Clearing the table also leaves no animations to be collected by animations().
    EXPECT_TRUE(entity->components.animations().empty());
}

TEST(Tree, AnimationWalkKeepsTheTableGuard) {
    auto spin = animationTowards(Unit4, 0);
    auto entity = newEntity("e", {{"spin", spin}, {"lift", animationTowards(Unit4, 0)}});
    EXPECT_EQ(raised([&] {
                  // Erasing a component during the walk changes the table's length, which the walk
                  // reports as an AssertionDefect.
                  walkComponents<EntityAnimation>(
                      entity, [&](const EntityRef& e, const std::shared_ptr<EntityAnimation>&) {
                          e->components.erase("lift");
                      });
              }),
              "AssertionDefect: the length of the table changed while iterating over it");

    // Replacing the visited animation keeps the length; the visit still holds it.
    std::weak_ptr<Component> visited;
    walkComponents<EntityAnimation>(
        entity, [&](const EntityRef& e, const std::shared_ptr<EntityAnimation>& animation) {
            // Acts only on the visit to spin; the other animation is left alone.
            if (animation != spin) return;
            // Drops the test's own reference so that only the table and the walk's argument keep
            // spin alive.
            spin.reset();
            // Replacing spin with a mesh keeps the table length, so the guard does not fire.
            setComponent(e, "spin", rect());
            visited = animation;
            // The walk's argument still holds the replaced animation, so it is alive and
            // printable.
            EXPECT_FALSE(visited.expired());
            EXPECT_EQ(toString(*animation), "Entity animation: 2 keyframes, 1.0s");
        });
    // Once the walk returns, the last reference is gone and the animation is freed.
    EXPECT_TRUE(visited.expired());
}

TEST(Tree, WalkHoldsTheComponentItVisits) {
    auto entity = newEntity("e", {{"plain", std::make_shared<Component>()}});
    std::weak_ptr<Component> visited;
    walkComponents(entity, [&](const EntityRef& e, const ComponentRef& component) {
        // Only the plain component is handled; a mesh visit returns at once.
        if (component->kind == ComponentKind::Mesh) return;
        visited = component;
        setComponent(e, "plain", rect());
        EXPECT_FALSE(visited.expired());
        // A plain Component reports the Other kind and prints as an unknown component.
        EXPECT_EQ(component->kind, ComponentKind::Other);
        EXPECT_EQ(toString(*component), "Unknown Component");
    });
    EXPECT_TRUE(visited.expired());
}

TEST(Tree, WalkSeesChildrenAddedToTheVisitedEntity) {
    auto root = newEntity("root", {{"c", std::make_shared<Component>()}});
    auto late = newEntity("late", {{"c", std::make_shared<Component>()}});
    std::vector<std::string> seen;
    walkComponents(root, [&](const EntityRef& entity, const ComponentRef&) {
        seen.push_back(entity->name);
        if (entity == root) {
            // Enough children to move the vector, and the visited entity stays usable.
            for (int i = 0; i < 40; ++i) add(root, newEntity("filler"));
            add(root, late);
            EXPECT_EQ(entity->name, "root");
        }
    });
    // The fillers carry no components, so only root and late produce visits; late was added during
    // root's visit and is still reached.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], "late");
}

TEST(Component, TextForms) {
    auto animation = newEntityAnimation(newAnimation<Mat4>(
        {keyframe(0.0f, Unit4, Ease::Linear, Ease::None),
         keyframe(0.5f, Unit4, Ease::Linear, Ease::None),
         keyframe(1.0f, Unit4, Ease::Linear, Ease::None)},
        1.0f, AnimationDirection::Forward, 1));
    // The text form gives the keyframe count and the duration with one decimal.
    EXPECT_EQ(toString(ComponentRef(animation)), "Entity animation: 3 keyframes, 1.0s");
    EXPECT_EQ(toString(Component{}), "Unknown Component");
    // Printing a null component reference throws NilAccessDefect.
    EXPECT_THROW(toString(ComponentRef()), NilAccessDefect);
}

TEST(Tree, WalkVisitsPreOrderAndComponentsInSlotOrder) {
    auto c = newEntity("c", {{"c1", std::make_shared<Component>()}});
    auto a = newEntity("a", {{"a1", std::make_shared<Component>()}}, {c});
    auto b = newEntity("b", {{"b1", animationTowards(Unit4, 0)}});
    auto root = newEntity("root", {{"r1", std::make_shared<Component>()},
                                   {"r2", animationTowards(Unit4, 0)},
                                   {"r3", std::make_shared<Component>()}},
                          {a, b});
    setComponent(a, "empty", nullptr);

    std::vector<std::string> seen;
    walkComponents(root, [&](const EntityRef& entity, const ComponentRef&) {
        // Records each entity once for its run of consecutive components, so the list shows the
        // entity order.
        if (seen.empty() || seen.back() != entity->name) seen.push_back(entity->name);
    });
    // Pre-order: root, then a and its child c, before the second child b.
    EXPECT_EQ(seen, (std::vector<std::string>{"root", "a", "c", "b"}));

    std::vector<ComponentRef> rootSlots;
    for (auto& entry : root->components) rootSlots.push_back(entry.value);
    std::vector<ComponentRef> walked;
    walkComponents(root, [&](const EntityRef& entity, const ComponentRef& component) {
        if (entity == root) walked.push_back(component);
    });
    // The root's components are visited in the same order that iterating its table gives.
    EXPECT_EQ(walked, rootSlots);

    std::vector<std::string> animated;
    // The typed walk passes only animation components, here r2 on root and b1 on b.
    walkComponents<EntityAnimation>(root, [&](const EntityRef& entity,
                                              const std::shared_ptr<EntityAnimation>& animation) {
        ASSERT_TRUE(animation);
        animated.push_back(entity->name);
    });
    EXPECT_EQ(animated, (std::vector<std::string>{"root", "b"}));

    // A null root produces no visits at all.
    walkComponents(EntityRef(), [](const EntityRef&, const ComponentRef&) { FAIL(); });

    EXPECT_EQ(raised([&] {
                  walkComponents(root, [&](const EntityRef& entity, const ComponentRef&) {
                      // Adding a component during the walk grows the table and trips the same
                      // length assertion.
                      setComponent(entity, "added", std::make_shared<Component>());
                  });
              }),
              "AssertionDefect: the length of the table changed while iterating over it");
}

TEST(Tree, DroppingTheRootFreesTheTree) {
    std::weak_ptr<Entity> root, leaf;
    std::weak_ptr<Component> component;
    {
        auto l = newEntity("leaf", {{"spin", animationTowards(Unit4, 0)}});
        auto r = newEntity("root", {{"c", std::make_shared<Component>()}},
                           {newEntity("middle", {}, {l})});
        root = r;
        leaf = l;
        component = l->components["spin"];
    }
    // With the local owners gone, nothing else holds the tree, so the root, the nested leaf and
    // its component are all freed.
    EXPECT_TRUE(root.expired());
    EXPECT_TRUE(leaf.expired());
    EXPECT_TRUE(component.expired());

    // A child kept by the program outlives its dropped parent and becomes a root.
    auto kept = newEntity("kept");
    // The parent is a temporary destroyed at the end of this statement; the child's weak parent
    // link then expires.
    newEntity("parent", {}, {kept});
    EXPECT_TRUE(kept->parent.expired());
    setTransform(*kept, translate3d(2, 0, 0));
    // Without a parent, the model transform is the entity's own transform.
    EXPECT_EQ(getModelTransform(*kept), translate3d(2, 0, 0));
}

TEST(Scene, IdentifiedByName) {
    Scene a = newScene("Level 1", newEntity("root"));
    Scene b = newScene("Level 1", newEntity("other root"));
    Scene c = newScene("Level 2", a.root);
    // Equality uses the name only, so two scenes with different roots are equal.
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_EQ(Hash<Scene>{}(a), Hash<Scene>{}(b));
    // A scene hashes exactly as its name string does.
    EXPECT_EQ(Hash<Scene>{}(a), Hash<std::string>{}("Level 1"));
    HashTable<Scene, int> byScene;
    byScene.set(a, 1);
    byScene.set(b, 2);
    // The second set finds the equal key and replaces the value instead of adding an entry.
    EXPECT_EQ(byScene.len(), 1u);
    EXPECT_EQ(byScene[a], 2);
    Scene copy = a;
    // Copying a scene shares the root pointer.
    EXPECT_EQ(copy.root, a.root);
    EXPECT_TRUE(getMaterials(a).empty());
}

TEST(Scene, ShaderGlobals) {
    Scene scene = newScene("Level 1", newEntity("root"));
    addShaderGlobal(scene, "view", Vec4f{1, 2, 3, 4});
    // first is a copy of the entry taken before it is replaced.
    DataList first = scene.shaderGlobals["view"];
    // Adding under an existing name with a different type replaces the whole entry.
    addShaderGlobal(scene, "view", scale3d(2, 2, 2));
    DataList& view = scene.shaderGlobals["view"];
    EXPECT_EQ(view.thetype, DataType::Mat4F32);
    EXPECT_EQ(view.len, 1u);
    EXPECT_EQ(first.thetype, DataType::Vec4F32);  // replaced, not rewritten
    // setShaderGlobal writes a value of the entry's own type into the existing entry.
    setShaderGlobal(scene, "view", translate3d(1, 2, 3));
    EXPECT_EQ(*getValues<Mat4>(scene.shaderGlobals["view"]), std::vector<Mat4>{translate3d(1, 2, 3)});

    // Setting a name that was never added raises KeyError; only addShaderGlobal creates entries.
    EXPECT_EQ(raised([&] { setShaderGlobal(scene, "perspective", Unit4); }),
              "KeyError: key not found: perspective");
    scene.shaderGlobals["view"].len = 7;
    // Setting a Vec4 into a Mat4 entry fails with a FieldDefect naming the mismatched field.
    EXPECT_EQ(raised([&] { setShaderGlobal(scene, "view", Vec4f{}); }),
              "FieldDefect: field 'vec4f32' is not accessible for type 'DataList' using 'thetype = 40'");
    EXPECT_EQ(scene.shaderGlobals["view"].len, 1u);
}

TEST(Scene, TextForm) {
    Scene scene = newScene("Level 1", newEntity("root"));
    // A new scene prints an empty global table and an empty material list.
    EXPECT_EQ(toString(scene), "(name: \"Level 1\", root: root, shaderGlobals: {:}, materials: @[])");
    addShaderGlobal(scene, "view", Unit4);
    Material material;
    material.name = "stone";
    material.textures.set("albedo", Texture{"white", newImage(1, 1), FONTSAMPLER_SOFT});
    material.data.set("shine", DataValue{DataType::Vec2F32, Vec2f{0.5f, 2}});
    scene.materials.push_back(material);
    // A null root prints as nil.
    scene.root = nullptr;
    EXPECT_EQ(toString(scene),
              "(name: \"Level 1\", root: nil, shaderGlobals: {\"view\": (len: 1, thetype: Mat4F32, "
              "mat4f32: ...)}, materials: @[(name: \"stone\", textures: {\"albedo\": (name: "
              "\"white\", image: (width: 1, height: 1, imagedata: ...), sampler: (magnification: 1, "
              "minification: 1, wrapModeS: 2, wrapModeT: 2))}, data: {\"shine\": (thetype: Vec2F32, "
              "vec2f32: TVec2[system.float32](0.5  2.0))})])");
}

TEST(FontSamplers, NearestOrLinearClampedToEdge) {
    EXPECT_EQ(FONTSAMPLER_HARD.magnification, VK_FILTER_NEAREST);
    EXPECT_EQ(FONTSAMPLER_HARD.minification, VK_FILTER_NEAREST);
    EXPECT_EQ(FONTSAMPLER_SOFT.magnification, VK_FILTER_LINEAR);
    EXPECT_EQ(FONTSAMPLER_SOFT.minification, VK_FILTER_LINEAR);
    // Both font samplers clamp to the edge in both directions.
    for (const TextureSampler& s : {FONTSAMPLER_HARD, FONTSAMPLER_SOFT}) {
        EXPECT_EQ(s.wrapModeS, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
        EXPECT_EQ(s.wrapModeT, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
    }
    // A default-constructed sampler uses nearest filtering but repeats instead of clamping.
    EXPECT_EQ(TextureSampler{}.magnification, VK_FILTER_NEAREST);
    EXPECT_EQ(TextureSampler{}.wrapModeS, VK_SAMPLER_ADDRESS_MODE_REPEAT);
}
